#pragma once

#include "routes/console_page.hpp"
#include "web/engine.hpp"

namespace routes {

// The operator's GET routes: the console page (naming `features`) and its
// files, /healthz, /readyz, /metrics and /openapi.yaml (the API's description).
void OperatorRegister(web::RouterGroup& rg, const ConsoleFeatures& features);

}  // namespace routes
