#pragma once

#include <cstdint>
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

// How long a claim keeps other senders off a row.
inline constexpr std::int64_t kClaimSeconds = 60;

// Claims up to `limit` waiting rows of `channels` that are due and not
// claimed by anybody else (a conditional UPDATE per row: one sender wins
// it), each under `token`, and reads them into `out`.
core::Awaitable<core::Error> ClaimDueNotifications(const std::vector<std::string>& channels, const std::string& token,
                                                   std::int64_t limit, std::vector<NotificationRow>& out);

// The row is delivered; nothing when the claim under `token` was lost.
core::Awaitable<core::Error> MarkNotificationDelivered(std::int64_t id, const std::string& token);

// A failed try: tried again after `delaySeconds`, or failed for good when
// `final`; `error` is kept as the last error.
core::Awaitable<core::Error> MarkNotificationAttemptFailed(std::int64_t id, const std::string& token,
                                                           const std::string& error, std::int64_t delaySeconds,
                                                           bool final);

}  // namespace dao
