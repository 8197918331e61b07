#pragma once

#include <string>
#include <string_view>

namespace core {

// Letter case in ASCII alone: 'A'..'Z' and 'a'..'z'; every other byte, UTF-8
// ones among them, stays as it is.
char AsciiLower(char c);
std::string AsciiLowered(std::string_view text);

// Equal but for ASCII letter case, as header names, URL schemes and
// authorization schemes compare.
bool EqualFold(std::string_view a, std::string_view b);

}  // namespace core
