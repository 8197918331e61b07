#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace avatars {

// The SVG shown for a shown link with no kept avatar: the initials of its
// site name on a colour taken from its id, the name's text escaped.
std::string PlaceholderSvg(std::int64_t linkID, std::string_view siteName, int size);

// The one shown for every id that is not a shown link's: no initials and one
// colour, so that nothing of a waiting application (nor whether one exists)
// can be read by its id.
std::string AnonymousPlaceholderSvg(int size);

}  // namespace avatars
