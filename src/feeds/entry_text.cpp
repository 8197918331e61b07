#include "feeds/entry_text.hpp"

#include "feeds/plain_text.hpp"

namespace feeds {

std::string TitleOfHtml(std::string_view html) { return CutToCharacters(PlainTextOfHtml(html), kTitleChars); }

std::string TitleOfText(std::string_view text) { return CutToCharacters(CollapsedText(text), kTitleChars); }

std::string EscapedForHtml(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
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
  post.key = entry.id.empty() ? post.url : std::move(entry.id);
  post.title = std::move(entry.title);
  post.summary = CutToCharacters(PlainTextOfHtml(entry.summaryHtml), kSummaryChars);
  post.publishedMs = entry.published;
  post.updatedMs = entry.updated;
  return post;
}

}  // namespace feeds
