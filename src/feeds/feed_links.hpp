#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace feeds {

// `reference` (blanks around it aside) resolved against the absolute
// `base`; none unless the result is an absolute http or https URL.
std::optional<std::string> ResolveHttpLink(std::string_view base, std::string_view reference);

}  // namespace feeds
