/*
 * Folds letter case byte by byte with plain range checks, so the locale plays no part and the
 * length stays the same.
 */
#include "core/ascii_case.hpp"

#include <algorithm>

namespace core {

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string AsciiLowered(std::string_view text) {
  std::string lowered(text);
  std::transform(lowered.begin(), lowered.end(), lowered.begin(), AsciiLower);
  return lowered;
}

bool EqualFold(std::string_view a, std::string_view b) {
  // The sizes are compared first, which also keeps std::equal from reading past the end of b.
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return AsciiLower(x) == AsciiLower(y); });
}

}  // namespace core
