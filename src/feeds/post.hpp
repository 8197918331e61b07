#pragma once

// What a feed says of its posts, read from its body.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace feeds {

struct ParsedPost {
  std::string key;                          // the entry's id, else its link
  std::string title;                        // plain text
  std::string url;                          // absolute, http or https
  std::string summary;                      // plain text, at most kSummaryChars characters
  std::optional<std::int64_t> publishedMs;  // UTC milliseconds; none: no readable date
  std::optional<std::int64_t> updatedMs;
};

// The characters a summary keeps at most, and a title.
inline constexpr std::size_t kSummaryChars = 300;
inline constexpr std::size_t kTitleChars = 500;

struct ParsedFeed {
  std::vector<ParsedPost> posts;  // in the feed's order; entries without a usable link are left out
};

}  // namespace feeds
