/*
 * Builds the list for an IN clause: 3 gives "?,?,?", and 0 gives an empty string.
 */
#pragma once

#include <cstddef>
#include <string>

namespace dao {

// "?,?,...,?" for `count` values.
inline std::string Placeholders(std::size_t count) {
  std::string list;
  for (std::size_t i = 0; i < count; ++i) list += i == 0 ? "?" : ",?";
  return list;
}

}  // namespace dao
