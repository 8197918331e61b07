/*
 * Strips leading and trailing characters found in set; the result views the caller's text, or is
 * empty when nothing else remains.
 */
#include "core/trim.hpp"

namespace core {

std::string_view Trim(std::string_view text, std::string_view set) {
  const std::size_t first = text.find_first_not_of(set);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(set) - first + 1);
}

}  // namespace core
