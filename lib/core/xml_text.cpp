/*
 * Appends text to an XML attribute value one decoded character at a time, escaping markup and
 * replacing what XML cannot carry.
 */
#include "core/xml_text.hpp"

#include "core/utf8_text.hpp"

namespace core {

namespace {

// Whether XML 1.0 allows the character at all (the three blanks it keeps as
// references aside).
bool xmlAllows(char32_t code) { return code >= 0x20 && code != 0xFFFE && code != 0xFFFF; }

}  // namespace

void AppendXmlAttribute(std::string& out, std::string_view text) {
  while (!text.empty()) {
    const Utf8Rune rune = DecodeUtf8(text);
    // Length 0 means the front does not decode; dropping a single byte keeps the loop advancing
    // and retries from the next.
    if (rune.length == 0) {
      out += kReplacementCharacter;
      text.remove_prefix(1);
      continue;
    }
    switch (rune.code) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      // Written raw, these three would be normalised to spaces by an XML parser; as references
      // they survive.
      case '\t':
        out += "&#9;";
        break;
      case '\n':
        out += "&#10;";
        break;
      case '\r':
        out += "&#13;";
        break;
      default:
        if (xmlAllows(rune.code)) {
          out.append(text.substr(0, rune.length));
        } else {
          out += kReplacementCharacter;
        }
    }
    text.remove_prefix(rune.length);
  }
}

}  // namespace core
