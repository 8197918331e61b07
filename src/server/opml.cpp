/*
 * Builds the OPML text by appending to one string: tags and indentation are literals, while each
 * value taken from a group, link or feed passes through appendQuoted to be escaped.
 */
#include "server/opml.hpp"

#include <string_view>

#include "core/xml_text.hpp"

namespace server {

namespace {

// Only `value` is escaped; `name` is written as it stands, so pass a plain attribute name.
void appendQuoted(std::string& out, std::string_view name, std::string_view value) {
  out += ' ';
  out += name;
  out += "=\"";
  core::AppendXmlAttribute(out, value);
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
      // This one lookup decides both the type and whether xmlUrl is written, so the two always
      // agree.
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
