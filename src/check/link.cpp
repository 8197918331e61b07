#include "check/link.hpp"

#include <string>

namespace check {

namespace {

bool IsBlankOrControl(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte <= 0x20 || byte == 0x7f;
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && IsBlankOrControl(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlankOrControl(text.back())) text.remove_suffix(1);
  return text;
}

// C0 controls (TAB, CR and LF among them), DEL, and the C1 controls U+0080..U+009F
// (UTF-8 C2 80..C2 9F).
bool HasControl(std::string_view text) {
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

bool IsWebScheme(std::string_view scheme) {
  std::string lower(scheme);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower == "http" || lower == "https";
}

bool HasForbiddenScheme(std::string_view text) {
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) return false;
  const std::string_view before = text.substr(0, colon);
  if (before.find_first_of("/?#") != std::string_view::npos) return false;  // ':' in a path or query
  if (before.find('.') != std::string_view::npos) return false;             // a host with a port
  return !IsWebScheme(before);
}

}  // namespace

bool IsSafeLink(std::string_view link) {
  const std::string_view text = Trimmed(link);
  return !HasControl(text) && !HasForbiddenScheme(text);
}

}  // namespace check
