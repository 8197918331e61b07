#pragma once

#include "web/engine.hpp"

namespace routes {

// The operator's GET routes: the console page and its files, /healthz,
// /readyz and /metrics.
void OperatorRegister(web::RouterGroup& rg);

}  // namespace routes
