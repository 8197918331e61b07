#pragma once

#include <string_view>

namespace settings {

// An absolute http or https address with a host.
bool IsSiteAddress(std::string_view url);

}  // namespace settings
