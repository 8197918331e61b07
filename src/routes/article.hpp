#pragma once

#include "web/engine.hpp"

namespace routes {

// The article group exists and has no routes yet.
void ArticleRegister(web::RouterGroup& rg);

}  // namespace routes
