#pragma once

#include <string_view>

namespace core {

// True when `link` starts with "scheme://": before the first "://" a letter,
// then only letters, digits, "+", "-" or ".".
bool StartsWithScheme(std::string_view link);

}  // namespace core
