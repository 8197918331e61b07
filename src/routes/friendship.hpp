#pragma once

#include "server/link_hooks.hpp"
#include "web/engine.hpp"

namespace routes {

// The five friendship-link routes under /api/friendship/, with what the
// opt-in features add to the application and the approval.
void FriendShipRoutes(web::RouterGroup& rg, const server::LinkHooks& hooks);

}  // namespace routes
