#include "json/writer.hpp"

#include <array>

#include "core/utf8_text.hpp"

namespace json {
namespace {

constexpr char kHex[] = "0123456789abcdef";

// The ASCII bytes that go out unchanged, as a table: the scan over a
// string's plain run is the writer's hottest loop in a long listing.
constexpr std::array<bool, 256> kPlainAscii = [] {
  std::array<bool, 256> plain{};
  for (int c = 0x20; c < 0x80; ++c) plain[c] = c != '"' && c != '\\' && c != '<' && c != '>' && c != '&';
  return plain;
}();

void WriteAsciiEscape(std::string& out, unsigned char c) {
  switch (c) {
    case '"':
      out += "\\\"";
      return;
    case '\\':
      out += "\\\\";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\t':
      out += "\\t";
      return;
    default: {
      const char escape[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
      out.append(escape, sizeof escape);
    }
  }
}

// U+2028 LINE SEPARATOR and U+2029 PARAGRAPH SEPARATOR end a line in
// JavaScript source, so they are escaped.
bool IsLineSeparator(std::string_view text, std::size_t at) {
  return text[at] == '\xE2' && text[at + 1] == '\x80' && (text[at + 2] == '\xA8' || text[at + 2] == '\xA9');
}

}  // namespace

void WriteString(std::string& out, std::string_view text) {
  // No reserve here: an exact reserve per string defeats the string's
  // doubling and copies the whole document again for every string in it.
  out += '"';
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t run = i;
    while (run < text.size() && kPlainAscii[static_cast<unsigned char>(text[run])]) ++run;
    out.append(text.data() + i, run - i);
    i = run;
    if (i == text.size()) break;
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      WriteAsciiEscape(out, c);
      ++i;
      continue;
    }
    const std::size_t length = core::DecodeUtf8(text.substr(i)).length;
    if (length == 0) {
      out += "\\ufffd";
      ++i;
    } else if (length == 3 && IsLineSeparator(text, i)) {
      out += text[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
      i += 3;
    } else {
      out.append(text.data() + i, length);
      i += length;
    }
  }
  out += '"';
}

}  // namespace json
