/*
 * Builds a second web engine for the operator, serves it on the shared loops, and feeds the
 * metrics from the engines, the database and the log. Request figures are pushed by an observer as
 * requests are answered, and failed statements by a hook. Pool, dropped-line and connection
 * figures are pulled through probes that read the current values when called.
 * StartOperatorListener ties the engine's parts together: it builds, attaches metrics, sets limits
 * and then listens.
 */
#include "admin_console.hpp"

#include <cstdlib>
#include <string>

#include "dao/init.hpp"
#include "logging/logging.hpp"
#include "logging/writer.hpp"
#include "metrics/metrics.hpp"
#include "routes/admin.hpp"
#include "routes/admin_manage.hpp"
#include "routes/article.hpp"
#include "routes/friendship.hpp"
#include "routes/operator.hpp"
#include "routes/tag.hpp"
#include "routes/talking.hpp"
#include "sql/report.hpp"
#include "web/logger.hpp"
#include "web/recovery.hpp"

namespace {

// The same groups as the public engine's, opened without its start-up lines.
void registerDesignRoutes(web::Engine& engine) {
  routes::ArticleRegister(engine.Group("api/article"));
  routes::TagRegister(engine.Group("api/tag"));
  routes::TalkingRegister(engine.Group("api/talking"));
  // Both sets of administrator routes go on this one group, so they share its prefix.
  web::RouterGroup& admin = engine.Group("api/admin");
  routes::AdminRegister(admin);
  routes::AdminManageRegister(admin);
  routes::FriendShipRoutes(engine.Group("api/friendship"));
}

// The store's label is derived from the name of the function at the reported call site.
void countFailure(const std::source_location& where) {
  metrics::DatabaseError(metrics::StoreName(where.function_name()));
}

}  // namespace

std::unique_ptr<web::Engine> BuildOperatorEngine() {
  auto engine = std::make_unique<web::Engine>();
  engine->PrintRouteLines(false);
  engine->Use({web::Logger(), web::Recovery()});
  routes::OperatorRegister(*engine);
  registerDesignRoutes(*engine);
  return engine;
}

void AttachMetrics(web::Engine& engine, std::string_view listener) {
  // The name is copied into the closure, because the observer outlives this call and the view's
  // text may not.
  engine.SetObserver([listener = std::string(listener)](const web::RequestDone& done) {
    // A nonzero outcome takes the place of the status: outcome 0 with status 404 is counted as
    // 404.
    metrics::ObserveRequest(listener, done.route, done.outcome != 0 ? done.outcome : done.status, done.latency);
  });
}

void AttachDatabaseMetrics() {
  sql::SetFailureHook(countFailure);
  metrics::SetPoolProbe([] {
    return metrics::PoolStats{dao::DB.OpenCount(), dao::DB.IdleCount(), dao::DB.WaitingCount()};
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

void StartOperatorListener(web::Loops& loops, std::string_view address, const web::Limits& limits) {
  // Never destroyed: it serves on the loops until the process ends.
  static web::Engine* const engine = BuildOperatorEngine().release();
  // The observer and the limits are in place before Listen, so the first request already meets
  // both.
  AttachMetrics(*engine, "operator");
  engine->SetLimits(limits);
  if (const core::Error failure = engine->Listen(loops, address, nullptr, web::ListenerClosing::kAfterDrain)) {
    logging::Printf("operator listener on {}: {}", address, failure.Message());
    std::exit(1);
  }
  logging::Stdout("Operator console listening and serving HTTP on " + std::string(address) + "\n");
}
