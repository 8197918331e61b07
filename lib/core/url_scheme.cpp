/*
 * Tells whether a link opens with a well-formed scheme, judging only the text before the first
 * "://".
 */
#include "core/url_scheme.hpp"

#include <algorithm>
#include <cctype>

namespace core {

bool StartsWithScheme(std::string_view link) {
  const std::string_view scheme = link.substr(0, link.find("://"));
  // With no "://", find gives npos and the substring is the whole link.
  if (scheme.size() == link.size() || scheme.empty()) return false;
  if (!std::isalpha(static_cast<unsigned char>(scheme.front()))) return false;
  return std::all_of(scheme.begin(), scheme.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
  });
}

}  // namespace core
