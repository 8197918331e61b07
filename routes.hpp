#pragma once

#include "routes/groups.hpp"
#include "web/engine.hpp"

// Attaches the banner and opens the five route groups, then the features' public ones.
void Register(web::Engine& c, const routes::Wiring& wiring = {});
