#include "check/link.hpp"

#include <array>

#include "core/ascii_case.hpp"
#include "core/trim.hpp"

namespace check {

namespace {

// What a link is trimmed of before it is checked: every byte up to the blank
// (0x00..0x20) and DEL.
constexpr std::array<char, 0x22> kBlankOrControl = [] {
  std::array<char, 0x22> bytes{};
  for (std::size_t i = 0; i <= 0x20; ++i) bytes[i] = static_cast<char>(i);
  bytes[0x21] = '\x7f';
  return bytes;
}();

// C0 controls (TAB, CR and LF among them), DEL, and the C1 controls U+0080..U+009F
// (UTF-8 C2 80..C2 9F).
bool hasControl(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x20 || byte == 0x7f) return true;
    if (byte == 0xC2 && i + 1 < text.size()) {
      const auto next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9f) return true;
    }
  }
  return false;
}

bool isWebScheme(std::string_view scheme) {
  return core::EqualFold(scheme, "http") || core::EqualFold(scheme, "https");
}

bool hasForbiddenScheme(std::string_view text) {
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) return false;
  const std::string_view before = text.substr(0, colon);
  if (before.find_first_of("/?#") != std::string_view::npos) return false;  // ':' in a path or query
  if (before.find('.') != std::string_view::npos) return false;             // a host with a port
  return !isWebScheme(before);
}

}  // namespace

bool IsSafeLink(std::string_view link) {
  const std::string_view text = core::Trim(link, std::string_view(kBlankOrControl.data(), kBlankOrControl.size()));
  return !hasControl(text) && !hasForbiddenScheme(text);
}

}  // namespace check
