#pragma once

// What the readers take from one entry, and the post it makes.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "feeds/post.hpp"

namespace feeds {

struct EntryText {
  std::string id;                  // the entry's own id; empty: none
  std::optional<std::string> url;  // resolved, http or https
  std::string title;               // plain text already
  std::string summaryHtml;         // as HTML
  std::optional<std::int64_t> published;
  std::optional<std::int64_t> updated;
};

// A title from HTML or from plain text, cut to kTitleChars.
std::string TitleOfHtml(std::string_view html);
std::string TitleOfText(std::string_view text);

// Plain `text` as HTML that reads as it.
std::string EscapedForHtml(std::string_view text);

// The entry's post: its key the id, else its link; its summary plain text
// of at most kSummaryChars. None without a link.
std::optional<ParsedPost> PostOf(EntryText entry);

}  // namespace feeds
