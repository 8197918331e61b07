#pragma once

#include "server/link_hooks.hpp"
#include "server/list_reads.hpp"
#include "web/engine.hpp"

namespace routes {

// The five friendship-link routes under /api/friendship/, with what the
// opt-in features add to the application and the approval; the list read as
// `listReads` says.
void FriendShipRoutes(web::RouterGroup& rg, const server::LinkHooks& hooks, server::ListReads listReads);

}  // namespace routes
