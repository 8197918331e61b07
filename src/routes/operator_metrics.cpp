/*
 * Connects the metrics to their sources through callbacks. Requests and failed statements are
 * reported as they happen, while the pool, the dropped lines and the open connections are read by
 * probes.
 */
#include "routes/operator_metrics.hpp"

#include <source_location>
#include <string>

#include "logging/writer.hpp"
#include "metrics/metrics.hpp"
#include "sql/report.hpp"

namespace routes {

namespace {

void countFailure(const std::source_location& where) {
  metrics::DatabaseError(metrics::StoreName(where.function_name()));
}

}  // namespace

void AttachMetrics(web::Engine& engine, std::string_view listener) {
  // The lambda owns a copy of the name, since the view's text may be gone before the engine is.
  engine.SetObserver([listener = std::string(listener)](const web::RequestDone& done) {
    // A non-zero outcome replaces the status: outcome 0 with status 200 is reported as 200,
    // outcome 7 with status 200 as 7.
    metrics::ObserveRequest(listener, done.route, done.outcome != 0 ? done.outcome : done.status, done.latency);
  });
}

void AttachDatabaseMetrics(const sql::Pool& pool) {
  sql::SetFailureHook(countFailure);
  metrics::SetPoolProbe([&pool] {
    return metrics::PoolStats{pool.OpenCount(), pool.IdleCount(), pool.WaitingCount()};
  });
}

void AttachLogMetrics() {
  metrics::SetDroppedLinesProbe([] {
    const logging::DroppedLines dropped = logging::Dropped();
    return metrics::DroppedLines{dropped.standardOutput, dropped.standardError};
  });
}

void AttachConnectionMetrics(const web::Loops& loops) {
  metrics::SetConnectionProbe([&loops] { return loops.ConnectionsOpen(); });
}

}  // namespace routes
