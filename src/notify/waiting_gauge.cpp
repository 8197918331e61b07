/*
 * Copies the outbox's waiting figures into the metrics; a failed query returns before anything is
 * set.
 */
#include "notify/waiting_gauge.hpp"

#include "dao/notifications.hpp"
#include "metrics/metrics.hpp"

namespace notify {

core::Awaitable<void> MeasureWaiting() {
  dao::WaitingSummary summary;
  if (co_await dao::QueryWaitingSummary(summary)) co_return;
  metrics::SetNotificationsWaiting(summary.Waiting, summary.OldestSeconds);
}

}  // namespace notify
