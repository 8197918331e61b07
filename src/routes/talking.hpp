#pragma once

#include "web/engine.hpp"

namespace routes {

// The talking group exists and has no routes yet.
void TalkingRegister(web::RouterGroup& rg);

}  // namespace routes
