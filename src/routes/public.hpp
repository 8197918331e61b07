#pragma once

#include "settings/public_section.hpp"
#include "web/engine.hpp"

namespace routes {

inline constexpr std::string_view kPublicGroup = "api/public";

// The public routes of "[public]": the shown links in the formats themes and
// feed tools read, random links, the owner's card and the widget's script;
// GET and HEAD with HTTP caching, and their preflight. With `feeds` the OPML
// format names the links' known feeds; the links' avatars point at the kept
// ones when `keptAvatarSize` (0: none kept) names their size. `settings` must
// outlive the routes.
void PublicRoutes(web::RouterGroup& rg, const settings::publicStruct& settings, bool feeds, int keptAvatarSize);

}  // namespace routes
