#pragma once

// Where a link's feed may be: what its page announces, then the usual paths.

#include <string>
#include <string_view>
#include <vector>

namespace feeds {

// The feeds an HTML page announces, in its order, each once: <link
// rel="alternate"> of type application/rss+xml, application/atom+xml or
// application/feed+json, resolved against `pageUrl` (http and https only).
std::vector<std::string> AnnouncedFeeds(std::string_view html, std::string_view pageUrl);

// The usual paths of a site's feed on the host of `pageUrl`, in the order
// they are tried.
std::vector<std::string> UsualFeedUrls(std::string_view pageUrl);

}  // namespace feeds
