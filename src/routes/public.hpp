#pragma once

#include "settings/public_section.hpp"
#include "web/engine.hpp"

namespace routes {

inline constexpr std::string_view kPublicGroup = "api/public";

// The public routes of "[public]": the shown links in the formats themes and
// feed tools read, random links and the owner's card; GET and HEAD with HTTP
// caching, and their preflight; the links' avatars point at the kept ones
// when `keptAvatarSize` (0: none kept) names their size. `settings` must
// outlive the routes.
void PublicRoutes(web::RouterGroup& rg, const settings::publicStruct& settings, int keptAvatarSize);

}  // namespace routes
