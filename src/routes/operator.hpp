#pragma once

#include "web/engine.hpp"

namespace routes {

// The operator's GET routes: the console page and its files, /healthz,
// /readyz, /metrics and /openapi.yaml (the API's description).
void OperatorRegister(web::RouterGroup& rg);

}  // namespace routes
