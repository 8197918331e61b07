/*
 * Assembles the shown links into groups from two reads, or into one unnamed group from a single
 * read, and collects feed addresses by link id. Links are appended in the order their rows arrive,
 * so the order within a group is the query's. A failed read returns at once with the error and no
 * groups or addresses.
 */
#include "server/shown_links.hpp"

#include <map>

#include "dao/feed_views.hpp"
#include "dao/shown_links.hpp"

namespace server {

namespace {

message::PublicLink publicLinkOf(const dao::PlacedLink& row) {
  return {row.ID, row.SiteName, row.SiteLink, row.ImgLink, row.Intro};
}

}  // namespace

core::Awaitable<ShownLinks> ReadShownLinks(const std::optional<std::string>& group) {
  ShownLinks shown;
  std::vector<dao::LinkGroup> groups;
  std::vector<dao::PlacedLink> links;
  if ((shown.err = co_await dao::QueryShownLinkGroups(groups))) co_return shown;
  if ((shown.err = co_await dao::QueryShownPlacedLinks(links))) co_return shown;
  std::map<std::int64_t, std::size_t> indexOf;  // group id -> its place in shown.groups
  for (const dao::LinkGroup& row : groups) {
    // Taken before the push_back, so it is the index the new group is about to get.
    indexOf.emplace(row.ID, shown.groups.size());
    shown.groups.push_back({row.Name, row.Description, {}});
  }
  message::PublicGroup ungrouped;
  for (const dao::PlacedLink& row : links) {
    if (row.GroupID == 0) {
      ungrouped.Links.push_back(publicLinkOf(row));
    } else if (const auto at = indexOf.find(row.GroupID); at != indexOf.end()) {
      // A group made shown after the first read waits for the next request.
      shown.groups[at->second].Links.push_back(publicLinkOf(row));
    }
  }
  // Asking for the empty name adds this group even without links, so that `known` stays true for
  // it; an unset `group` does not equal the empty string.
  if (!ungrouped.Links.empty() || group == std::string()) shown.groups.push_back(std::move(ungrouped));
  if (!group) co_return shown;
  // Filtering has to wait until the links are placed, because erasing groups would shift the
  // indexes held in indexOf.
  std::erase_if(shown.groups, [&](const message::PublicGroup& g) { return g.Name != *group; });
  shown.known = !shown.groups.empty();
  co_return shown;
}

core::Awaitable<ShownLinks> ReadShownLinksFlat(const std::optional<std::string>& group) {
  // A named group needs the group rows to match the name, so it takes the two-read path.
  if (group) co_return co_await ReadShownLinks(group);
  ShownLinks shown;
  std::vector<dao::PlacedLink> links;
  if ((shown.err = co_await dao::QueryShownPlacedLinks(links))) co_return shown;
  message::PublicGroup every;
  for (const dao::PlacedLink& row : links) every.Links.push_back(publicLinkOf(row));
  shown.groups.push_back(std::move(every));
  co_return shown;
}

core::Awaitable<core::Error> ReadFeedAddresses(FeedAddresses& feeds) {
  // Cleared before the read, so a failure leaves no addresses from an earlier call.
  feeds.clear();
  std::vector<dao::FeedAddressRow> rows;
  if (core::Error err = co_await dao::QueryFeedAddresses(rows)) co_return err;
  for (dao::FeedAddressRow& row : rows) feeds.emplace(row.LinkID, std::move(row.FeedUrl));
  co_return core::Error();
}

}  // namespace server
