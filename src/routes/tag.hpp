#pragma once

#include "server/list_reads.hpp"
#include "web/engine.hpp"

namespace routes {

// The tag routes under /api/tag, the list read as `listReads` says.
void TagRegister(web::RouterGroup& rg, server::ListReads listReads);

}  // namespace routes
