/*
 * Turns an event about a link into outbox rows inside the caller's transaction, so they are kept
 * or rolled back with the link's own change. WriteEvent gets the enabled channels from RouteEvent
 * and inserts one row for each, all under one id from NewDeliveryId.
 */
#include "dao/outbox.hpp"

#include <openssl/rand.h>

#include <array>
#include <stdexcept>

namespace dao {

std::vector<std::string_view> RouteEvent(const OutboxChannels& channels, std::string_view event) {
  std::vector<std::string_view> route;
  // The webhook takes events without looking at their name, so an unknown one still goes there and
  // nowhere else.
  if (channels.webhook) route.push_back(kWebhookChannel);
  if (event == kApplicationReceived || event == kLinkFailing || event == kLinkRestored) {
    if (channels.ownerMail) route.push_back(kOwnerMailChannel);
  } else if (event == kLinkShown || event == kLinkHidden) {
    if (channels.applicantMail) route.push_back(kApplicantMailChannel);
  }
  return route;
}

std::optional<std::string_view> StatusEvent(std::int64_t status) {
  if (status == 2) return kLinkShown;
  if (status == 3) return kLinkHidden;
  return std::nullopt;
}

std::string NewDeliveryId() {
  std::array<unsigned char, 16> bytes{};
  // Throws instead of using predictable bytes; WriteEvent has sent no statement by then.
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) throw std::runtime_error("RAND_bytes failed");
  static constexpr char kHex[] = "0123456789abcdef";
  std::string id;
  for (const unsigned char b : bytes) {
    // High half first: the byte 0x3f becomes "3", then "f", so 16 bytes give 32 digits.
    id += kHex[b >> 4];
    id += kHex[b & 15];
  }
  return id;
}

core::Awaitable<core::Error> WriteEvent(sql::Tx& tx, const OutboxChannels& channels, std::string_view event,
                                        std::int64_t linkId) {
  const std::vector<std::string_view> route = RouteEvent(channels, event);
  if (route.empty()) co_return core::Error();
  // The channels as a derived table, one row each.
  std::string channelRows;
  // The values must follow the placeholders: id, event, the channels, the link, then the
  // applicant's channel.
  sql::Values values{NewDeliveryId(), std::string(event)};
  for (const std::string_view channel : route) {
    // The first SELECT names the column; two channels give "SELECT ? AS channel UNION ALL SELECT
    // ?".
    channelRows += channelRows.empty() ? "SELECT ? AS channel" : " UNION ALL SELECT ?";
    values.emplace_back(std::string(channel));
  }
  values.emplace_back(linkId);
  values.emplace_back(std::string(kApplicantMailChannel));
  const std::string statement =
      "INSERT INTO `notifications` (`delivery_id`, `event`, `channel`, `link_id`, `site_name`, `site_link`, "
      "`link_status`, `created_at`, `window_start`, `next_try_at`) "
      "SELECT ?, ?, ch.channel, f.id, f.siteName, f.siteLink, f.status, UTC_TIMESTAMP(), UTC_TIMESTAMP(), "
      "UTC_TIMESTAMP() FROM `friendship` f JOIN (" +
      channelRows +
      ") ch WHERE f.id = ? AND (ch.channel <> ? OR EXISTS (SELECT 1 FROM `applicant_contacts` c WHERE c.link_id = "
      "f.id))";
  // If the link does not exist, the join is empty and the statement inserts nothing.
  co_return co_await tx.Exec(statement, values);
}

core::Awaitable<core::Error> WriteApplicantContact(sql::Tx& tx, std::int64_t linkId, const std::string& email) {
  const sql::Values values{linkId, email};
  co_return co_await tx.Exec("INSERT INTO `applicant_contacts` (`link_id`, `email`) VALUES (?, ?)", values);
}

}  // namespace dao
