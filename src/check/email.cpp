/*
 * Accepts "a@b" and refuses "@b", "a@" and "a@b@c".
 */
#include "check/email.hpp"

#include <algorithm>

namespace check {

bool IsAcceptableEmail(std::string_view email) {
  if (email.size() > 254) return false;
  // Bytes from 0x80 up fail whether char is signed (negative) or unsigned.
  const bool printable = std::all_of(email.begin(), email.end(), [](char c) { return c > ' ' && c < 0x7f; });
  const std::size_t at = email.find('@');
  return printable && at != std::string_view::npos && at > 0 && at + 1 < email.size() &&
         email.find('@', at + 1) == std::string_view::npos;
}

}  // namespace check
