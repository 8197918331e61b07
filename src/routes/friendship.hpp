#pragma once

#include "web/engine.hpp"

namespace server {
class ApplicationGuard;
}  // namespace server

namespace routes {

// The five friendship-link routes under /api/friendship/; applications pass
// `guard` when there is one.
void FriendShipRoutes(web::RouterGroup& rg, server::ApplicationGuard* guard);

}  // namespace routes
