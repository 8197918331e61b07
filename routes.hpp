#pragma once

#include "routes/groups.hpp"
#include "web/engine.hpp"

// Attaches the banner and opens the five route groups.
void Register(web::Engine& c, const routes::Wiring& wiring = {});
