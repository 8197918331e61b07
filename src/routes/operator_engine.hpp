#pragma once

#include <memory>

#include "routes/groups.hpp"
#include "web/client_address.hpp"
#include "web/engine.hpp"
#include "web/mode.hpp"

namespace routes {

// The operator's engine, in run mode `mode`: the access log (showing the clients
// `accessLogClients` names) and recovery, the console page, /healthz,
// /readyz, /metrics, the route groups of the public engine (behind the same
// gate) and the administrator's routes in the admin group. Prints no
// start-up lines of its own.
std::unique_ptr<web::Engine> BuildOperatorEngine(web::Mode mode, const web::ClientRule& accessLogClients,
                                                 const Wiring& wiring);

}  // namespace routes
