/*
 * Cuts an over-long value at a UTF-8 boundary and states how many bytes the cut left out.
 */
#include "core/log_value.hpp"

#include <fmt/format.h>

#include "core/utf8_text.hpp"

namespace core {

std::string LogValue(std::string_view value, std::size_t maxBytes) {
  if (value.size() <= maxBytes) return std::string(value);
  const std::size_t kept = Utf8CutPoint(value, maxBytes);
  return fmt::format("{}…(+{} bytes)", value.substr(0, kept), value.size() - kept);
}

}  // namespace core
