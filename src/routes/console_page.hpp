#pragma once

#include <string>
#include <string_view>

#include "routes/groups.hpp"

namespace routes {

// `page` with the features named in its body's `data-features` attribute,
// blank-separated: the page's script reads them there, since the page's
// policy runs no inline script.
std::string ConsolePageWith(std::string_view page, const ConsoleFeatures& features);

}  // namespace routes
