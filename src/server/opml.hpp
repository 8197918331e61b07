#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "message/public_links.hpp"

namespace server {

// The known feed address of each link that has one, by the link's id.
using FeedAddresses = std::map<std::int64_t, std::string>;

// OPML 2.0: one outline per group holding one outline per link, of type
// "rss" with its xmlUrl for a link whose feed `feeds` knows, else "link".
std::string OpmlOf(const std::vector<message::PublicGroup>& groups, const FeedAddresses& feeds = {});

}  // namespace server
