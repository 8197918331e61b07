// The JSON Feed reader on hostile documents: every post it gives is sound
// (feed_properties.hpp), the same document reads the same twice, and what
// it reads as a JSON Feed the reader of either kind reads the same.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "feed_properties.hpp"
#include "feeds/read_feed.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  constexpr std::string_view kFeedUrl = "https://friend.example/blog/feed.json";
  const std::optional<feeds::ParsedFeed> feed = feeds::ReadJsonFeed(body, kFeedUrl);
  fuzz::requireSoundPosts(feed);
  fuzz::requireSame(feed, feeds::ReadJsonFeed(body, kFeedUrl));
  if (feed && body.starts_with("{")) fuzz::requireSame(feed, feeds::ReadFeed(body, kFeedUrl));
  return 0;
}
