/*
 * Applies the shared middleware first, then mounts the standing groups marked as served
 * everywhere, and last fills the public groups that the wiring brings.
 */
#include "routes.hpp"

#include "middleware/apiview.hpp"
#include "utils/handler.hpp"

void Register(web::Engine& c, const routes::Wiring& wiring) {
  c.Use({middleware::ApiView()});
  for (const routes::RouteGroup& group : routes::RouteGroups(wiring)) {
    if (group.served == routes::Served::kEverywhere) utils::HandlerRoute(c, group.path, group.fill);
  }
  for (const routes::RouteGroup& group : wiring.publicGroups) group.fill(c.Group(group.path));
}
