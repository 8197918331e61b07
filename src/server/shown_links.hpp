#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "message/public_links.hpp"
#include "server/opml.hpp"
#include "sql/sql.hpp"

namespace server {

// The shown links in the public order: the shown groups by position, each
// with its links by position, then the ungrouped links as the group "" (only
// when there are some). With `group`, that group alone ("": the ungrouped
// links); `known` tells whether a shown group has that name.
struct ShownLinks {
  core::Error err;
  bool known = true;
  std::vector<message::PublicGroup> groups;
};
core::Awaitable<ShownLinks> ReadShownLinks(const std::optional<std::string>& group);

// The shown links of `group` (none: of every shown group and the ungrouped
// ones), from one read when no group is named, in no particular order.
core::Awaitable<ShownLinks> ReadShownLinksFlat(const std::optional<std::string>& group);

// The feed addresses of the shown links whose feed is known (the feeds
// feature's table: only with [feeds]).
core::Awaitable<core::Error> ReadFeedAddresses(FeedAddresses& feeds);

}  // namespace server
