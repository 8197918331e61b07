#pragma once

#include <cstdint>
#include <vector>

#include "web/engine.hpp"

namespace routes {

struct AvatarRouteSettings {
  std::vector<int> sizes;    // the sizes kept, ascending
  std::int64_t maxAge = 60;  // seconds an answer without the current `v` may be kept
};

// GET and HEAD /avatar?id=<link id>&size=<px>&v=<hash>, and its preflight:
// the kept avatar as WebP, tagged with its SHA-256 and kept for good when `v`
// is that hash; else a placeholder in SVG. `settings` must outlive the route.
void AvatarRoute(web::RouterGroup& rg, const AvatarRouteSettings& settings);

}  // namespace routes
