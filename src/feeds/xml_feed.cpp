/*
 * Turns the bytes of an RSS 2.0, RSS 1.0 or Atom document into a ParsedFeed. ReadXmlFeed parses
 * the body with libxml2 and picks a walker by the root element; the walker hands each item or
 * entry to a reader that fills an EntryText, and PostOf makes a post of it or nothing, which
 * addPost drops. The tree belongs to ReadXmlFeed and the helpers only borrow its nodes, so
 * whatever outlives the parse is copied into strings.
 */
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <climits>
#include <memory>
#include <string>

#include "core/trim.hpp"
#include "feeds/entry_text.hpp"
#include "feeds/feed_date.hpp"
#include "feeds/feed_links.hpp"
#include "feeds/read_feed.hpp"
#include "feeds/xml_setup.hpp"
#include "outbound/tree_walk.hpp"

namespace feeds {

namespace {

// Elements are matched by namespace URI because the prefix is the document's own choice.
constexpr std::string_view kAtom = "http://www.w3.org/2005/Atom";
constexpr std::string_view kRdf = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
constexpr std::string_view kRss1 = "http://purl.org/rss/1.0/";
constexpr std::string_view kContent = "http://purl.org/rss/1.0/modules/content/";
constexpr std::string_view kDublinCore = "http://purl.org/dc/elements/1.1/";

// No network, no DTD loading, no entity substitution, no huge mode: the
// parser's defaults for these, with its messages silenced.
constexpr int kOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

// Lets unique_ptr free the whole tree on every return path of ReadXmlFeed.
struct docFree {
  void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};

// The view borrows the bytes, so it must not outlive the tree or the string behind it. Null, which
// libxml2 uses for missing content or attributes, reads as empty.
std::string_view view(const xmlChar* text) {
  return text == nullptr ? std::string_view() : std::string_view(reinterpret_cast<const char*>(text));
}

// Callers make sure that the node is an element before they ask; isElementIn does so through the
// order of its two tests.
std::string_view namespaceOf(const xmlNode* node) {
  return node->ns == nullptr ? std::string_view() : view(node->ns->href);
}

// Compares the local name alone: a title element under a declared extension prefix matches "title"
// too, so a caller that cares must test the namespace as well.
bool isElement(const xmlNode* node, std::string_view name) {
  return node->type == XML_ELEMENT_NODE && view(node->name) == name;
}

bool isElementIn(const xmlNode* node, std::string_view name, std::string_view ns) {
  return isElement(node, name) && namespaceOf(node) == ns;
}

// The text under `root`: its text and character data, an entity reference
// kept as written and never expanded.
std::string textOf(const xmlNode* root) {
  std::string out;
  for (const xmlNode* node = root->children; node != nullptr;) {
    // Character references and the predefined entities are already decoded into text nodes by the
    // parser; only entities the document declares itself reach the branch below.
    if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
      out += view(node->content);
    } else if (node->type == XML_ENTITY_REF_NODE) {
      out += '&';
      out += view(node->name);
      out += ';';
    }
    // Only elements are descended into. The child of an entity reference is the entity's
    // declaration, so going down there would leave the content and bring in the replacement text.
    node = outbound::NextInTree(node, root, node->type == XML_ELEMENT_NODE);
  }
  return out;
}

std::string attribute(const xmlNode* node, const char* name) {
  // libxml2 returns an allocated copy, or null when the attribute is missing, and the caller must
  // free it. Missing and empty attributes therefore look the same to callers.
  xmlChar* value = xmlGetNoNsProp(node, BAD_CAST name);
  std::string text(view(value));
  xmlFree(value);
  return text;
}

// The base a link in `node` is resolved against: xml:base on the way up,
// over the feed's address.
std::string baseOf(const xmlNode* node, std::string_view feedUrl) {
  // Without any xml:base this yields the document's URL, which ReadXmlFeed set to the feed's
  // address. The result is again an allocated copy to free.
  xmlChar* base = xmlNodeGetBase(node->doc, node);
  std::string text(view(base));
  xmlFree(base);
  if (text.empty()) return std::string(feedUrl);
  // A base that does not resolve is ignored in favour of the feed's address, so one bad xml:base
  // does not cost the entry its link.
  std::optional<std::string> resolved = ResolveHttpLink(feedUrl, text);
  return resolved.value_or(std::string(feedUrl));
}

std::optional<std::string> linkIn(const xmlNode* node, std::string_view reference, std::string_view feedUrl) {
  return ResolveHttpLink(baseOf(node, feedUrl), reference);
}

std::optional<std::int64_t> dateOf(const xmlNode* node) { return ReadFeedDate(textOf(node)); }

// An RSS 2.0 or RSS 1.0 item.
std::optional<ParsedPost> rssItem(const xmlNode* item, std::string_view feedUrl) {
  EntryText entry;
  std::string guid;
  bool guidIsLink = true;
  for (const xmlNode* child = item->children; child != nullptr; child = child->next) {
    if (child->type != XML_ELEMENT_NODE) continue;
    const std::string_view ns = namespaceOf(child);
    // RSS 2.0 elements have no namespace and RSS 1.0 ones have their own. Without this test a
    // title or link from an extension module could replace the item's.
    const bool own = ns.empty() || ns == kRss1;
    if (own && isElement(child, "title")) {
      entry.title = TitleOfHtml(textOf(child));
    } else if (own && isElement(child, "link") && !entry.url) {
      // A link that fails to resolve leaves the URL unset, so a later link element still gets its
      // turn; after the first success the rest are skipped.
      entry.url = linkIn(child, textOf(child), feedUrl);
    } else if (own && isElement(child, "guid")) {
      guid = std::string(core::Trim(textOf(child), " \t\r\n"));
      // Only the exact value "false" turns this off. A missing attribute reads as empty and keeps
      // the RSS default, under which the guid is a permalink.
      guidIsLink = attribute(child, "isPermaLink") != "false";
    } else if (own && isElement(child, "description")) {
      // Assigned unconditionally, while content:encoded fills only an empty summary, so a
      // description with text wins whichever of the two comes first.
      entry.summaryHtml = textOf(child);
    } else if (isElementIn(child, "encoded", kContent) && entry.summaryHtml.empty()) {
      entry.summaryHtml = textOf(child);
    } else if (own && isElement(child, "pubDate")) {
      entry.published = dateOf(child);
    } else if (isElementIn(child, "date", kDublinCore)) {
      // Fills a gap only, whereas pubDate overwrites, so a readable pubDate wins over dc:date in
      // either order.
      if (!entry.published) entry.published = dateOf(child);
    }
  }
  // Has to wait for the end of the loop, since a link element may follow the guid and takes
  // precedence over it.
  if (!entry.url && !guid.empty() && guidIsLink) entry.url = linkIn(item, guid, feedUrl);
  if (guid.empty()) guid = attribute(item, "about");
  entry.id = guid;
  return PostOf(std::move(entry));
}

// The alternate link of an Atom entry: rel="alternate" or none, the first.
std::optional<std::string> atomLink(const xmlNode* entry, std::string_view feedUrl) {
  for (const xmlNode* child = entry->children; child != nullptr; child = child->next) {
    if (!isElementIn(child, "link", kAtom)) continue;
    const std::string rel = attribute(child, "rel");
    if (!rel.empty() && rel != "alternate") continue;
    // A candidate whose href is missing or does not resolve does not end the search. With a "self"
    // link first and one without rel second, the second is returned.
    if (std::optional<std::string> url = linkIn(child, attribute(child, "href"), feedUrl)) return url;
  }
  return std::nullopt;
}

// An Atom text construct as plain text, by its type.
std::string atomText(const xmlNode* node, bool title) {
  const std::string type = attribute(node, "type");
  // Here the text is itself HTML source. Body text of the other types is plain and must be
  // escaped, because summaryHtml holds HTML and a bare less-than sign would otherwise start a tag.
  if (type == "html") return title ? TitleOfHtml(textOf(node)) : textOf(node);
  // "text", "xhtml" (its markup already parsed: the text under it) or absent.
  return title ? TitleOfText(textOf(node)) : EscapedForHtml(textOf(node));
}

std::optional<ParsedPost> atomEntry(const xmlNode* node, std::string_view feedUrl) {
  EntryText entry;
  entry.url = atomLink(node, feedUrl);
  std::string content;
  for (const xmlNode* child = node->children; child != nullptr; child = child->next) {
    if (child->type != XML_ELEMENT_NODE || namespaceOf(child) != kAtom) continue;
    if (isElement(child, "title")) {
      entry.title = atomText(child, true);
    } else if (isElement(child, "id")) {
      entry.id = std::string(core::Trim(textOf(child), " \t\r\n"));
    } else if (isElement(child, "summary")) {
      entry.summaryHtml = atomText(child, false);
    } else if (isElement(child, "content")) {
      // Kept apart from the summary until all children are read, so that a non-empty summary wins
      // regardless of the order of the two elements.
      content = atomText(child, false);
    } else if (isElement(child, "published")) {
      entry.published = dateOf(child);
    } else if (isElement(child, "updated")) {
      entry.updated = dateOf(child);
    }
  }
  if (entry.summaryHtml.empty()) entry.summaryHtml = std::move(content);
  // An entry with no date of its own beyond its change is dated by it.
  if (!entry.published) entry.published = entry.updated;
  return PostOf(std::move(entry));
}

void addPost(ParsedFeed& feed, std::optional<ParsedPost> post) {
  if (post) feed.posts.push_back(std::move(*post));
}

ParsedFeed rss2(const xmlNode* rss, std::string_view feedUrl) {
  ParsedFeed feed;
  for (const xmlNode* channel = rss->children; channel != nullptr; channel = channel->next) {
    if (!isElement(channel, "channel")) continue;
    for (const xmlNode* item = channel->children; item != nullptr; item = item->next) {
      if (isElement(item, "item")) addPost(feed, rssItem(item, feedUrl));
    }
  }
  return feed;
}

ParsedFeed rss1(const xmlNode* rdf, std::string_view feedUrl) {
  ParsedFeed feed;
  // RSS 1.0 items are siblings of the channel, directly under the root, not inside it as in RSS
  // 2.0.
  for (const xmlNode* item = rdf->children; item != nullptr; item = item->next) {
    if (isElementIn(item, "item", kRss1)) addPost(feed, rssItem(item, feedUrl));
  }
  return feed;
}

ParsedFeed atom(const xmlNode* root, std::string_view feedUrl) {
  ParsedFeed feed;
  for (const xmlNode* entry = root->children; entry != nullptr; entry = entry->next) {
    if (isElementIn(entry, "entry", kAtom)) addPost(feed, atomEntry(entry, feedUrl));
  }
  return feed;
}

}  // namespace

std::optional<ParsedFeed> ReadXmlFeed(std::string_view body, std::string_view feedUrl) {
  // xmlReadMemory takes the size as an int, so a longer body would overflow the cast below.
  if (body.empty() || body.size() > INT_MAX) return std::nullopt;
  // Must come before the parse: the error handlers belong to the calling thread, and the loader
  // that refuses external entities has to be in place.
  PrepareXmlThread();
  // The parser needs a null-terminated string, which a string_view does not promise.
  const std::string url(feedUrl);
  std::unique_ptr<xmlDoc, docFree> doc(xmlReadMemory(body.data(), static_cast<int>(body.size()),
                                                     url.empty() ? nullptr : url.c_str(), nullptr, kOptions));
  // Recovery mode is not requested, so a body that is not well-formed ends here.
  if (!doc) return std::nullopt;
  const xmlNode* root = xmlDocGetRootElement(doc.get());
  if (root == nullptr) return std::nullopt;
  if (isElement(root, "rss")) return rss2(root, feedUrl);
  if (isElementIn(root, "RDF", kRdf)) return rss1(root, feedUrl);
  if (isElementIn(root, "feed", kAtom)) return atom(root, feedUrl);
  // No value means that the root is no known feed; a known feed without usable entries returns a
  // ParsedFeed with no posts instead.
  return std::nullopt;
}

}  // namespace feeds
