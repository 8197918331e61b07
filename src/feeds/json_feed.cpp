/*
 * Reads a JSON Feed body into posts, and chooses between this reader and the XML one. ReadFeed
 * looks at the first significant character; ReadJsonFeed decodes the document into the two structs
 * below, entryOf maps each item to an EntryText, and PostOf makes the post or refuses it.
 */
#include <tuple>
#include <vector>

#include "core/fields.hpp"
#include "core/trim.hpp"
#include "feeds/entry_text.hpp"
#include "feeds/feed_date.hpp"
#include "feeds/feed_links.hpp"
#include "feeds/read_feed.hpp"
#include "json/reader.hpp"

namespace feeds {

namespace {

// Members are optional, so that an absent one can be told from an empty one.
struct jsonItem {
  std::optional<std::string> Id;
  std::optional<std::string> Url;
  std::optional<std::string> Title;
  std::optional<std::string> ContentHtml;
  std::optional<std::string> ContentText;
  std::optional<std::string> Summary;
  std::optional<std::string> DatePublished;
  std::optional<std::string> DateModified;

  static constexpr auto Fields() {
    return std::tuple{core::Member("id", &jsonItem::Id),
                      core::Member("url", &jsonItem::Url),
                      core::Member("title", &jsonItem::Title),
                      core::Member("content_html", &jsonItem::ContentHtml),
                      core::Member("content_text", &jsonItem::ContentText),
                      core::Member("summary", &jsonItem::Summary),
                      core::Member("date_published", &jsonItem::DatePublished),
                      core::Member("date_modified", &jsonItem::DateModified)};
  }
};

struct jsonFeed {
  std::optional<std::string> Version;
  std::vector<jsonItem> Items;

  static constexpr auto Fields() {
    return std::tuple{core::Member("version", &jsonFeed::Version), core::Member("items", &jsonFeed::Items)};
  }
};

std::optional<std::int64_t> dateOf(const std::optional<std::string>& text) {
  return text ? ReadFeedDate(*text) : std::nullopt;
}

// Maps an item to the fields PostOf takes; what the item lacks stays empty or none.
EntryText entryOf(const jsonItem& item, std::string_view feedUrl) {
  EntryText entry;
  entry.id = item.Id ? std::string(core::Trim(*item.Id, " \t\r\n")) : std::string();
  if (item.Url) entry.url = ResolveHttpLink(feedUrl, *item.Url);
  entry.title = TitleOfText(item.Title.value_or(""));
  // The first non-empty text wins: summary, content_text, then content_html. The first two are
  // plain text and are escaped because the field holds HTML, where a bare "<" would read as
  // markup.
  if (item.Summary && !item.Summary->empty()) {
    entry.summaryHtml = EscapedForHtml(*item.Summary);
  } else if (item.ContentText && !item.ContentText->empty()) {
    entry.summaryHtml = EscapedForHtml(*item.ContentText);
  } else {
    entry.summaryHtml = item.ContentHtml.value_or("");
  }
  entry.published = dateOf(item.DatePublished);
  entry.updated = dateOf(item.DateModified);
  // An item with only a modified date counts as published then.
  if (!entry.published) entry.published = entry.updated;
  return entry;
}

}  // namespace

std::optional<ParsedFeed> ReadJsonFeed(std::string_view body, std::string_view feedUrl) {
  jsonFeed document;
  if (json::Decode(body, document)) return std::nullopt;
  // Only the prefix is compared, so version 1 passes as well as 1.1.
  if (!document.Version || !document.Version->starts_with("https://jsonfeed.org/version/")) return std::nullopt;
  ParsedFeed feed;
  for (const jsonItem& item : document.Items) {
    // An item that yields no post is skipped without failing the feed; a valid document without
    // usable items gives an empty feed, not none.
    if (std::optional<ParsedPost> post = PostOf(entryOf(item, feedUrl))) feed.posts.push_back(std::move(*post));
  }
  return feed;
}

std::optional<ParsedFeed> ReadFeed(std::string_view body, std::string_view feedUrl) {
  std::string_view start = body;
  // The mark goes before the trim, which does not strip it and would stop there.
  if (start.starts_with("\xEF\xBB\xBF")) start.remove_prefix(3);
  start = core::Trim(start, " \t\r\n");
  // The choice is final: a body starting with "{" that is no JSON Feed is not tried as XML.
  if (start.starts_with("{")) return ReadJsonFeed(start, feedUrl);
  return ReadXmlFeed(body, feedUrl);
}

}  // namespace feeds
