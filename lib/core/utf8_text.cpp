/*
 * Converts between UTF-8 bytes and code points, and measures or cuts text by them. SequenceLength
 * does the validation: DecodeUtf8 relies on it before combining bits, and IsWellFormedUtf8 steps
 * through text by the lengths DecodeUtf8 returns. CodePointCount and Utf8CutPoint look only at
 * continuation bits and don't validate.
 */
#include "core/utf8_text.hpp"

namespace core {

namespace {

bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Length of the well-formed sequence at the front of `text`, 0 when none.
// The second byte's range rules out overlong forms, surrogates and values
// above U+10FFFF.
std::size_t SequenceLength(std::string_view text) {
  // Past the end a byte reads as 0, which fits no tail or second-byte range, so a truncated
  // sequence gives 0.
  const auto byte = [&](std::size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u; };
  const auto tail = [&](std::size_t i) { return (byte(i) & 0xC0u) == 0x80u; };
  if (text.empty()) return 0;
  const unsigned lead = byte(0);
  if (lead < 0x80) return 1;
  // 0x80 to 0xBF are continuation bytes, and 0xC0 and 0xC1 could only start overlong forms.
  if (lead < 0xC2) return 0;
  if (lead < 0xE0) return tail(1) ? 2 : 0;
  if (lead < 0xF0) {
    const unsigned second = byte(1);
    const unsigned low = lead == 0xE0 ? 0xA0 : 0x80;
    const unsigned high = lead == 0xED ? 0x9F : 0xBF;
    return second >= low && second <= high && tail(2) ? 3 : 0;
  }
  if (lead < 0xF5) {
    const unsigned second = byte(1);
    const unsigned low = lead == 0xF0 ? 0x90 : 0x80;
    const unsigned high = lead == 0xF4 ? 0x8F : 0xBF;
    return second >= low && second <= high && tail(2) && tail(3) ? 4 : 0;
  }
  return 0;
}

}  // namespace

Utf8Rune DecodeUtf8(std::string_view text) {
  const std::size_t length = SequenceLength(text);
  if (length == 0) return {};
  // Indexed by sequence length. E2 82 AC has length 3: 0xE2 & 0x0F is 2, then adding six bits
  // twice gives 0x82 and 0x20AC.
  constexpr unsigned char kLeadBits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  char32_t code = static_cast<unsigned char>(text[0]) & kLeadBits[length];
  for (std::size_t i = 1; i < length; ++i) code = (code << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
  return {code, length};
}

// Encodes code without checking it, so callers must keep surrogates and values above 0x10FFFF out.
void AppendUtf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

bool IsWellFormedUtf8(std::string_view text) {
  while (!text.empty()) {
    const std::size_t length = DecodeUtf8(text).length;
    if (length == 0) return false;
    text.remove_prefix(length);
  }
  return true;
}

std::size_t CodePointCount(std::string_view text) {
  std::size_t count = 0;
  for (const char c : text) {
    if (!IsContinuation(c)) ++count;
  }
  return count;
}

std::size_t Utf8CutPoint(std::string_view text, std::size_t maxBytes) {
  if (text.size() <= maxBytes) return text.size();
  constexpr std::size_t kLongestTail = 3;
  // Cutting 61 E2 82 AC at 3 bytes steps back over AC and 82 to E2 and returns 1, dropping the
  // whole character.
  for (std::size_t back = 0; back <= kLongestTail && back <= maxBytes; ++back) {
    if (!IsContinuation(text[maxBytes - back])) return maxBytes - back;
  }
  return maxBytes;
}

}  // namespace core
