#pragma once

#include "web/engine.hpp"

// Attaches the banner and opens the five route groups.
void Register(web::Engine& c);
