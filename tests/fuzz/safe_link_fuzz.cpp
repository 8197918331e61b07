// The link rule of applications on arbitrary text. A link that passes holds,
// once blanks and controls are trimmed from its ends, no control character
// (C0, DEL, C1 in UTF-8), and if it starts as a browser reads a scheme
// (a letter, then letters, digits, '+', '-' or '.', then ':'), that scheme is
// http or https, or holds a '.' (a host with a port). Blanks around a link
// and the case of its letters never change the verdict.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "check/link.hpp"

namespace {

bool isTrimmed(unsigned char c) { return c <= 0x20 || c == 0x7f; }

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && isTrimmed(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && isTrimmed(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

bool holdsControl(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7f) return true;
    if (c == 0xc2 && i + 1 < text.size() && (static_cast<unsigned char>(text[i + 1]) & 0xe0) == 0x80) return true;
  }
  return false;
}

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isSchemeChar(char c) { return isLetter(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'; }

std::string lower(std::string_view text) {
  std::string folded(text);
  for (char& c : folded) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return folded;
}

// True when the scheme a browser reads, if any, is one the rule lets through.
bool schemeIsAllowed(std::string_view text) {
  if (text.empty() || !isLetter(text.front())) return true;
  std::size_t end = 1;
  while (end < text.size() && isSchemeChar(text[end])) ++end;
  if (end == text.size() || text[end] != ':') return true;
  const std::string scheme = lower(text.substr(0, end));
  return scheme == "http" || scheme == "https" || scheme.find('.') != std::string::npos;
}

std::string upper(std::string_view text) {
  std::string raised(text);
  for (char& c : raised) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return raised;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view link(reinterpret_cast<const char*>(data), size);
  const bool safe = check::IsSafeLink(link);
  if (safe) {
    const std::string_view text = trimmed(link);
    if (holdsControl(text) || !schemeIsAllowed(text)) std::abort();
  }
  if (check::IsSafeLink(" \t" + std::string(link) + "\r\n\x7f") != safe) std::abort();
  if (check::IsSafeLink(upper(link)) != safe || check::IsSafeLink(lower(link)) != safe) std::abort();
  return 0;
}
