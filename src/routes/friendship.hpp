#pragma once

#include "web/engine.hpp"

namespace routes {

// The five friendship-link routes under /api/friendship/.
void FriendShipRoutes(web::RouterGroup& rg);

}  // namespace routes
