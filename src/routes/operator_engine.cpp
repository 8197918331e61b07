#include "routes/operator_engine.hpp"

#include "routes/admin_manage.hpp"
#include "routes/operator.hpp"
#include "web/logger.hpp"
#include "web/recovery.hpp"

namespace routes {

std::unique_ptr<web::Engine> BuildOperatorEngine(const web::ClientRule& accessLogClients, const Wiring& wiring) {
  auto engine = std::make_unique<web::Engine>();
  engine->PrintRouteLines(false);
  engine->Use({web::Logger(accessLogClients), web::Recovery()});
  OperatorRegister(*engine, ConsoleFeaturesOf(wiring));
  // The groups are opened without the public engine's start-up lines.
  for (const RouteGroup& group : RouteGroups(wiring)) {
    web::RouterGroup& opened = engine->Group(group.path);
    group.fill(opened);
    if (group.path == kAdminGroup) AdminManageRegister(opened);
  }
  for (const RouteGroup& group : OperatorRouteGroups(wiring)) group.fill(engine->Group(group.path));
  return engine;
}

}  // namespace routes
