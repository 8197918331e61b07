#include "routes.hpp"

void Register(web::Engine&) {}
