#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/error.hpp"
#include "core/fields.hpp"
#include "sql/sql.hpp"

namespace dao {

// One outbox row as the sender reads it; `Time` is its creation in RFC 3339
// UTC, to the second.
struct NotificationRow {
  std::int64_t ID = 0;
  std::string DeliveryId;
  std::string Event;
  std::string Channel;
  std::int64_t LinkId = 0;
  std::string SiteName;
  std::string SiteLink;
  std::int64_t LinkStatus = 0;
  std::string Time;
  std::int64_t Attempts = 0;
  std::int64_t WindowOver = 0;  // 1 when its three days of tries have passed

  static constexpr auto Fields() {
    return std::tuple{core::Column("id", &NotificationRow::ID, "id"),
                      core::Column("delivery_id", &NotificationRow::DeliveryId, "delivery_id"),
                      core::Column("event", &NotificationRow::Event, "event"),
                      core::Column("channel", &NotificationRow::Channel, "channel"),
                      core::Column("link_id", &NotificationRow::LinkId, "link_id"),
                      core::Column("site_name", &NotificationRow::SiteName, "site_name"),
                      core::Column("site_link", &NotificationRow::SiteLink, "site_link"),
                      core::Column("link_status", &NotificationRow::LinkStatus, "link_status"),
                      core::Column("time", &NotificationRow::Time, "time"),
                      core::Column("attempts", &NotificationRow::Attempts, "attempts"),
                      core::Column("window_over", &NotificationRow::WindowOver, "window_over")};
  }
};

// One outbox row as the operator's list shows it; an empty time is none.
struct NotificationListRow {
  std::int64_t ID = 0;
  std::string DeliveryId;
  std::string Event;
  std::string Channel;
  std::string State;
  std::int64_t Attempts = 0;
  std::string CreatedAt;    // RFC 3339 UTC
  std::string DeliveredAt;  // empty until delivered
  std::string NextTryAt;    // empty unless waiting
  std::string LastError;    // empty: none
  std::int64_t LinkId = 0;
  std::string SiteName;
  std::string SiteLink;
  std::int64_t LinkStatus = 0;
  std::int64_t ContactKept = 0;  // 1 while the applicant's address of the link is stored

  static constexpr auto Fields() {
    return std::tuple{core::Column("id", &NotificationListRow::ID, "id"),
                      core::Column("delivery_id", &NotificationListRow::DeliveryId, "delivery_id"),
                      core::Column("event", &NotificationListRow::Event, "event"),
                      core::Column("channel", &NotificationListRow::Channel, "channel"),
                      core::Column("state", &NotificationListRow::State, "state"),
                      core::Column("attempts", &NotificationListRow::Attempts, "attempts"),
                      core::Column("created", &NotificationListRow::CreatedAt, "created"),
                      core::Column("delivered", &NotificationListRow::DeliveredAt, "delivered"),
                      core::Column("next_try", &NotificationListRow::NextTryAt, "next_try"),
                      core::Column("last_error", &NotificationListRow::LastError, "last_error"),
                      core::Column("link_id", &NotificationListRow::LinkId, "link_id"),
                      core::Column("site_name", &NotificationListRow::SiteName, "site_name"),
                      core::Column("site_link", &NotificationListRow::SiteLink, "site_link"),
                      core::Column("link_status", &NotificationListRow::LinkStatus, "link_status"),
                      core::Column("contact", &NotificationListRow::ContactKept, "contact")};
  }
};

// What waits in the outbox: the rows, and how long the one waiting longest
// has waited (since it was written, or sent again), in seconds; 0 with none.
struct WaitingSummary {
  std::int64_t Waiting = 0;
  std::int64_t OldestSeconds = 0;

  static constexpr auto Fields() {
    return std::tuple{core::Column("waiting", &WaitingSummary::Waiting, "waiting"),
                      core::Column("oldest", &WaitingSummary::OldestSeconds, "oldest")};
  }
};

// Claims up to `limit` waiting rows of `channels` that are due and not
// claimed by anybody else (a conditional UPDATE per row: one sender wins
// it), each under `token` for `claimSeconds`, and reads them into `out`. At
// most one row of a link, and none of a link with a row claimed already.
core::Awaitable<core::Error> ClaimDueNotifications(const std::vector<std::string>& channels, const std::string& token,
                                                   std::int64_t limit, std::int64_t claimSeconds,
                                                   std::vector<NotificationRow>& out);

// The row is delivered; nothing when the claim under `token` was lost.
core::Awaitable<core::Error> MarkNotificationDelivered(std::int64_t id, const std::string& token);

// The claim under `token` ends, nothing else changes: the row waits as it did.
core::Awaitable<core::Error> ReleaseNotification(std::int64_t id, const std::string& token);

// Every waiting row of `channels` is due now.
core::Awaitable<core::Error> MakeWaitingNotificationsDue(const std::vector<std::string>& channels);

// A failed try: tried again after `delaySeconds`, or failed for good when
// `final`; `error` is kept as the last error.
core::Awaitable<core::Error> MarkNotificationAttemptFailed(std::int64_t id, const std::string& token,
                                                           const std::string& error, std::int64_t delaySeconds,
                                                           bool final);

// The rows newest first, `limit` after `offset`; `total` counts them all.
core::Awaitable<core::Error> QueryNotificationsPage(std::int64_t offset, std::int64_t limit,
                                                    std::vector<NotificationListRow>& rows, std::int64_t& total);

// Row `id` in `row`; `found` is false when there is none.
core::Awaitable<core::Error> QueryNotification(std::int64_t id, NotificationListRow& row, bool& found);

// A failed row waits again, due now, with a new window of tries (its tries
// counted from 0) and its delivery id kept; `resent` is false when no row
// has the id or the row has not failed.
core::Awaitable<core::Error> ResendNotification(std::int64_t id, bool& resent);

core::Awaitable<core::Error> QueryWaitingSummary(WaitingSummary& summary);

// The applicant's address of link `linkId`; none when the link has none
// (or is gone: its contact goes with it).
core::Awaitable<core::Error> ReadApplicantContact(std::int64_t linkId, std::optional<std::string>& email);

}  // namespace dao
