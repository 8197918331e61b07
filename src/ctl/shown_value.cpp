/*
 * Makes values fit to print, cutting each with core::LogValue before it is escaped, so an escaped
 * result may be longer than the cut.
 */
#include "ctl/shown_value.hpp"

#include <fmt/format.h>

#include "core/log_value.hpp"
#include "json/writer.hpp"

namespace ctl {

std::string PrintableValue(std::string_view value) {
  const std::string cut = core::LogValue(value);
  std::string out;
  out.reserve(cut.size());
  for (const char c : cut) {
    // Where char is signed, UTF-8 bytes would compare below 0x20 and be escaped.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      out += fmt::format("\\u{:04x}", byte);
    } else {
      out += c;
    }
  }
  return out;
}

std::string QuotedValue(std::string_view value) {
  std::string out;
  json::WriteString(out, core::LogValue(value));
  return out;
}

}  // namespace ctl
