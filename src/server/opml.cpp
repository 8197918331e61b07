#include "server/opml.hpp"

#include <string_view>

#include "core/utf8_text.hpp"

namespace server {

namespace {

// Whether XML 1.0 allows the character at all (the three blanks it keeps as
// references aside).
bool xmlAllows(char32_t code) { return code >= 0x20 && code != 0xFFFE && code != 0xFFFF; }

// `text` as the value of an attribute in double quotes: markup escaped,
// blanks kept as references (so that attribute normalisation keeps them),
// what XML cannot carry and bytes that are not UTF-8 written as U+FFFD.
void appendAttribute(std::string& out, std::string_view text) {
  while (!text.empty()) {
    const core::Utf8Rune rune = core::DecodeUtf8(text);
    if (rune.length == 0) {
      out += core::kReplacementCharacter;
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
          out += core::kReplacementCharacter;
        }
    }
    text.remove_prefix(rune.length);
  }
}

void appendQuoted(std::string& out, std::string_view name, std::string_view value) {
  out += ' ';
  out += name;
  out += "=\"";
  appendAttribute(out, value);
  out += '"';
}

}  // namespace

std::string OpmlOf(const std::vector<message::PublicGroup>& groups, const FeedAddresses& feeds) {
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<opml version=\"2.0\">\n"
      "  <head>\n"
      "    <title>Links</title>\n"
      "  </head>\n"
      "  <body>\n";
  for (const message::PublicGroup& group : groups) {
    out += "    <outline";
    appendQuoted(out, "text", group.Name);
    out += ">\n";
    for (const message::PublicLink& link : group.Links) {
      const auto feed = feeds.find(link.ID);
      out += feed == feeds.end() ? "      <outline type=\"link\"" : "      <outline type=\"rss\"";
      appendQuoted(out, "text", link.SiteName);
      appendQuoted(out, "htmlUrl", link.Link);
      if (feed != feeds.end()) appendQuoted(out, "xmlUrl", feed->second);
      out += "/>\n";
    }
    out += "    </outline>\n";
  }
  out +=
      "  </body>\n"
      "</opml>\n";
  return out;
}

}  // namespace server
