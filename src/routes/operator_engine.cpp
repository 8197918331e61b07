/*
 * Builds the engine of the operator's listener: the access log and recovery first, then the
 * console's routes, then the route groups. It does not look at a group's `served` value, because
 * this listener serves them all. The groups refer to `wiring`, which must outlive the engine.
 */
#include "routes/operator_engine.hpp"

#include "routes/operator.hpp"
#include "web/logger.hpp"
#include "web/recovery.hpp"

namespace routes {

std::unique_ptr<web::Engine> BuildOperatorEngine(web::Mode mode, const web::ClientRule& accessLogClients,
                                                 const Wiring& wiring) {
  auto engine = std::make_unique<web::Engine>(mode);
  engine->PrintRouteLines(false);
  engine->Use({web::Logger(accessLogClients), web::Recovery(mode)});
  OperatorRegister(*engine, wiring.console);
  // Every group, opened without the public engine's start-up lines.
  for (const RouteGroup& group : RouteGroups(wiring)) group.fill(engine->Group(group.path));
  return engine;
}

}  // namespace routes
