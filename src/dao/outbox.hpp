#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "sql/sql.hpp"

namespace dao {

// The kinds of events about a link.
inline constexpr std::string_view kApplicationReceived = "application.received";
inline constexpr std::string_view kLinkShown = "link.shown";
inline constexpr std::string_view kLinkHidden = "link.hidden";
// The link checker's decisions. Nothing writes them yet: the checker, when
// it is built, writes them with its status change as the approval does.
inline constexpr std::string_view kLinkFailing = "link.failing";
inline constexpr std::string_view kLinkRestored = "link.restored";

// The channels an outbox row goes out on.
inline constexpr std::string_view kWebhookChannel = "webhook";
inline constexpr std::string_view kOwnerMailChannel = "owner_mail";
inline constexpr std::string_view kApplicantMailChannel = "applicant_mail";

// Which channels the settings turn on.
struct OutboxChannels {
  bool webhook = false;
  bool ownerMail = false;
  bool applicantMail = false;
};

// The channels that take `event`, in order: the webhook every event, the
// owner's mail the applications and the checker's decisions, the applicant's
// mail the status changes.
std::vector<std::string_view> RouteEvent(const OutboxChannels& channels, std::string_view event);

// The event a status change reports; none for a status without one.
std::optional<std::string_view> StatusEvent(std::int64_t status);

// 32 random lowercase hex digits.
std::string NewDeliveryId();

// Writes the outbox rows of `event` about link `linkId`, one per channel
// that takes it, with the link as it stands in the transaction; the
// applicant's mail only when the link has a contact. One statement, none
// when no channel takes the event.
core::Awaitable<core::Error> WriteEvent(sql::Tx& tx, const OutboxChannels& channels, std::string_view event,
                                        std::int64_t linkId);

// Keeps the applicant's address of link `linkId`.
core::Awaitable<core::Error> WriteApplicantContact(sql::Tx& tx, std::int64_t linkId, const std::string& email);

}  // namespace dao
