/*
 * Splits a host from its port text and, as a separate step, turns port text into a number.
 */
#include "core/host_port.hpp"

#include <charconv>

namespace core {

std::optional<HostPortText> SplitHostPort(std::string_view text) {
  HostPortText split;
  std::size_t colon = std::string_view::npos;
  if (!text.empty() && text.front() == '[') {
    const std::size_t close = text.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    if (close + 1 < text.size() && text[close + 1] != ':') return std::nullopt;
    split.bracketed = true;
    split.host = text.substr(1, close - 1);
    if (close + 1 < text.size()) colon = close + 1;
  } else {
    // The last colon splits, so an IPv6 address needs brackets: a bare ::1 would give host ":" and
    // port "1".
    colon = text.rfind(':');
    split.host = text.substr(0, colon);
  }
  if (colon != std::string_view::npos) {
    // A trailing colon counts as a port with empty text, which ParsePort refuses.
    split.hasPort = true;
    split.port = text.substr(colon + 1);
  }
  return split;
}

std::optional<std::uint16_t> ParsePort(std::string_view text) {
  if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string_view::npos) {
    return std::nullopt;
  }
  unsigned value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  // Five digits can reach 99999, so the range is checked before narrowing; 0 is accepted.
  if (value > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

}  // namespace core
