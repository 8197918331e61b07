/*
 * Turns the fields taken from one feed entry into a ParsedPost with bounded plain text. Titles are
 * cut by their own helpers beforehand; PostOf cuts the summary and picks the key.
 */
#include "feeds/entry_text.hpp"

#include "feeds/plain_text.hpp"

namespace feeds {

namespace {

// Collapsed `text` cut to `characters`, without the blank a cut may leave at its end.
std::string cut(std::string_view text, std::size_t characters) {
  std::string kept = CutToCharacters(text, characters);
  // Collapsed text has no runs of blanks, so removing one is enough.
  if (!kept.empty() && kept.back() == ' ') kept.pop_back();
  return kept;
}

}  // namespace

std::string TitleOfHtml(std::string_view html) { return cut(PlainTextOfHtml(html), kTitleChars); }

std::string TitleOfText(std::string_view text) { return cut(CollapsedText(text), kTitleChars); }

std::string EscapedForHtml(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    // A bare ">" needs no escape in HTML text.
    if (c == '&') {
      out += "&amp;";
    } else if (c == '<') {
      out += "&lt;";
    } else {
      out += c;
    }
  }
  return out;
}

std::optional<ParsedPost> PostOf(EntryText entry) {
  if (!entry.url) return std::nullopt;
  ParsedPost post;
  post.url = std::move(*entry.url);
  // The link has already been moved out of `entry`, so the fallback key is copied from `post.url`.
  post.key = entry.id.empty() ? post.url : std::move(entry.id);
  post.title = std::move(entry.title);
  post.summary = cut(PlainTextOfHtml(entry.summaryHtml), kSummaryChars);
  post.publishedMs = entry.published;
  post.updatedMs = entry.updated;
  return post;
}

}  // namespace feeds
