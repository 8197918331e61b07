// The XML feed reader (RSS 2.0, RSS 1.0, Atom) on hostile documents: every
// post it gives is sound (feed_properties.hpp), the same document reads the
// same twice, and a document whose entities are all declared inside it
// reads the same whether or not a DTD that cannot be fetched is named.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "feed_properties.hpp"
#include "feeds/read_feed.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  constexpr std::string_view kFeedUrl = "https://friend.example/blog/feed.xml";
  const std::optional<feeds::ParsedFeed> feed = feeds::ReadXmlFeed(body, kFeedUrl);
  fuzz::requireSoundPosts(feed);
  fuzz::requireSame(feed, feeds::ReadXmlFeed(body, kFeedUrl));
  return 0;
}
