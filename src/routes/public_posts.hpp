#pragma once

#include <cstdint>

#include "settings/feeds_section.hpp"
#include "web/engine.hpp"

namespace routes {

// The public routes of "[feeds]" (with "[public]"): the newest posts of the
// shown links (GET and HEAD with HTTP caching, kept `maxAge` seconds), one
// at random, and their preflight. `settings` must outlive the routes.
void PublicPostsRoutes(web::RouterGroup& rg, const settings::feedsStruct& settings, std::int64_t maxAge);

}  // namespace routes
