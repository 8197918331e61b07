/*
 * Finds candidate feed addresses for a page, without fetching anything. One path parses the HTML
 * with libxml2, walks its elements and keeps the links that declare a feed type; the other joins a
 * fixed list of paths to the page's address. Both pass their references through ResolveHttpLink,
 * so a candidate that does not resolve to http or https is dropped.
 */
#include "feeds/discovery.hpp"

#include <libxml/HTMLparser.h>

#include <algorithm>
#include <climits>
#include <optional>

#include "core/ascii_case.hpp"
#include "core/trim.hpp"
#include "feeds/feed_links.hpp"
#include "feeds/xml_setup.hpp"
#include "outbound/tree_walk.hpp"

namespace feeds {

namespace {

constexpr std::string_view kHtmlBlanks = " \t\n\r\f";

// libxml2 returns an allocated copy, freed here once its text is in the string. An absent
// attribute reads the same as an empty one.
std::string attribute(const xmlNode* node, const char* name) {
  xmlChar* value = xmlGetNoNsProp(node, BAD_CAST name);
  std::string text = value == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(value));
  xmlFree(value);
  return text;
}

// Only the list is lowered, so `token` must be given in lower case. "Nofollow ALTERNATE" holds
// "alternate", while "alternate-x" does not, as whole words are compared.
bool hasToken(std::string_view list, std::string_view token) {
  const std::string lowered = core::AsciiLowered(list);
  std::string_view rest = lowered;
  while (!rest.empty()) {
    const std::size_t start = rest.find_first_not_of(kHtmlBlanks);
    if (start == std::string_view::npos) break;
    rest.remove_prefix(start);
    // For the last word find_first_of gives npos, which min turns into the remaining length.
    const std::size_t end = std::min(rest.find_first_of(kHtmlBlanks), rest.size());
    if (rest.substr(0, end) == token) return true;
    rest.remove_prefix(end);
  }
  return false;
}

bool isFeedType(std::string_view type) {
  // Parameters are cut off first: "Application/RSS+XML; charset=utf-8" is compared as
  // "application/rss+xml". Without a semicolon the whole text is kept.
  const std::string media = core::AsciiLowered(core::Trim(type.substr(0, type.find(';')), kHtmlBlanks));
  return media == "application/rss+xml" || media == "application/atom+xml" || media == "application/feed+json";
}

std::optional<std::string> announced(const xmlNode* node, std::string_view pageUrl) {
  if (node->type != XML_ELEMENT_NODE || xmlStrcasecmp(node->name, BAD_CAST "link") != 0) return std::nullopt;
  if (!hasToken(attribute(node, "rel"), "alternate") || !isFeedType(attribute(node, "type"))) return std::nullopt;
  return ResolveHttpLink(pageUrl, attribute(node, "href"));
}

}  // namespace

std::vector<std::string> AnnouncedFeeds(std::string_view html, std::string_view pageUrl) {
  std::vector<std::string> feeds;
  // htmlReadMemory takes its length as an int, so a larger size could not be passed on unchanged.
  if (html.empty() || html.size() > INT_MAX) return feeds;
  PrepareXmlThread();
  constexpr int kOptions = HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET | HTML_PARSE_RECOVER;
  htmlDocPtr doc = htmlReadMemory(html.data(), static_cast<int>(html.size()), nullptr, nullptr, kOptions);
  if (doc == nullptr) return feeds;
  const xmlNode* root = xmlDocGetRootElement(doc);
  const xmlNode* node = root;
  while (node != nullptr) {
    if (std::optional<std::string> feed = announced(node, pageUrl)) {
      // The comparison is made after resolving, so a relative and an absolute link to the same
      // feed count once, at the place of the first.
      if (std::find(feeds.begin(), feeds.end(), *feed) == feeds.end()) feeds.push_back(std::move(*feed));
    }
    node = outbound::NextInTree(node, root, true);
  }
  xmlFreeDoc(doc);
  return feeds;
}

std::vector<std::string> UsualFeedUrls(std::string_view pageUrl) {
  static constexpr std::string_view kPaths[] = {"/atom.xml", "/feed.xml", "/rss.xml", "/index.xml", "/feed/"};
  std::vector<std::string> urls;
  for (const std::string_view path : kPaths) {
    // The leading slash replaces the page's whole path: from /blog/post the first candidate is
    // /atom.xml, not /blog/atom.xml.
    if (std::optional<std::string> url = ResolveHttpLink(pageUrl, path)) urls.push_back(std::move(*url));
  }
  return urls;
}

}  // namespace feeds
