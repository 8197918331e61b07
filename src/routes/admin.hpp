#pragma once

#include "web/engine.hpp"

namespace routes {

// The admin group: POST "/" answers the probe {"msg":"admin"}.
void AdminRegister(web::RouterGroup& rg);

}  // namespace routes
