#include "avatars/placeholder.hpp"

#include <fmt/format.h>

#include "core/utf8_text.hpp"
#include "core/xml_text.hpp"

namespace avatars {

namespace {

constexpr std::string_view kAnonymousColour = "hsl(210, 10%, 60%)";

bool separates(char32_t code) { return code == ' ' || code == '\t' || code == '-' || code == '_' || code == '.'; }

// The first character of each of the first two words, ASCII letters in upper
// case; a byte that is not well-formed UTF-8 and control characters are skipped.
std::string initialsOf(std::string_view name) {
  std::string initials;
  int taken = 0;
  bool wordStart = true;
  while (!name.empty() && taken < 2) {
    const core::Utf8Rune rune = core::DecodeUtf8(name);
    // A malformed byte has length 0; stepping over one byte keeps the loop moving.
    const std::size_t length = rune.length == 0 ? 1 : rune.length;
    name.remove_prefix(length);
    if (rune.length == 0 || rune.code < 0x20 || rune.code == 0x7F) continue;
    // A separator arms the next word, and runs of them count once: "my - blog site" gives "MB",
    // and "site" is not reached.
    if (separates(rune.code)) {
      wordStart = true;
      continue;
    }
    if (wordStart) {
      core::AppendUtf8(initials, rune.code >= 'a' && rune.code <= 'z' ? rune.code - 'a' + 'A' : rune.code);
      ++taken;
    }
    wordStart = false;
  }
  return initials;
}

std::string escaped(std::string_view text) {
  std::string out;
  core::AppendXmlAttribute(out, text);
  return out;
}

// `text` goes in as it is, so the caller must escape it. The viewBox stays at 100 by 100, so
// `size` scales the whole drawing.
std::string svg(std::string_view colour, std::string_view text, int size) {
  std::string body = fmt::format(
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"{0}\" height=\"{0}\" viewBox=\"0 0 100 100\">"
      "<rect width=\"100\" height=\"100\" fill=\"{1}\"/>",
      size, colour);
  if (!text.empty()) {
    body += fmt::format(
        "<text x=\"50\" y=\"50\" dy=\".35em\" text-anchor=\"middle\" font-family=\"sans-serif\" font-size=\"40\" "
        "fill=\"#fff\">{}</text>",
        text);
  }
  return body + "</svg>";
}

}  // namespace

std::string PlaceholderSvg(std::int64_t linkID, std::string_view siteName, int size) {
  // Unsigned arithmetic wraps where a signed product could overflow. Id 3 gives 411 % 360 = 51,
  // and neighbouring ids land 137 degrees apart.
  const auto hue = static_cast<int>((static_cast<std::uint64_t>(linkID) * 137u) % 360u);
  return svg(fmt::format("hsl({}, 55%, 45%)", hue), escaped(initialsOf(siteName)), size);
}

std::string AnonymousPlaceholderSvg(int size) { return svg(kAnonymousColour, {}, size); }

}  // namespace avatars
