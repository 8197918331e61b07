#include "core/utf8_text.hpp"

namespace core {

namespace {

bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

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
  for (std::size_t back = 0; back <= kLongestTail && back <= maxBytes; ++back) {
    if (!IsContinuation(text[maxBytes - back])) return maxBytes - back;
  }
  return maxBytes;
}

}  // namespace core
