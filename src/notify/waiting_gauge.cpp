/*
 * Runs one summary query synchronously and copies its two figures into the metrics only when it
 * succeeds.
 */
#include "notify/waiting_gauge.hpp"

#include "dao/notifications.hpp"
#include "metrics/metrics.hpp"
#include "sql/run.hpp"

namespace notify {

void MeasureWaiting() {
  dao::WaitingSummary summary;
  if (sql::RunSync(dao::QueryWaitingSummary(summary))) return;
  metrics::SetNotificationsWaiting(summary.Waiting, summary.OldestSeconds);
}

}  // namespace notify
