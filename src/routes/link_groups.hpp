#pragma once

#include "web/engine.hpp"

namespace routes {

// The operator's routes for the groups of links on the blog's pages (gated,
// the usual pipeline), under the admin group.
void LinkGroupRoutes(web::RouterGroup& rg);

}  // namespace routes
