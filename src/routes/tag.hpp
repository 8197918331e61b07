#pragma once

#include "web/engine.hpp"

namespace routes {

// The tag routes under /api/tag.
void TagRegister(web::RouterGroup& rg);

}  // namespace routes
