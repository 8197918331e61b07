#include "dao/shown_links.hpp"

#include <algorithm>
#include <tuple>

#include "dao/init.hpp"

namespace dao {

core::Awaitable<core::Error> QueryShownLinkGroups(std::vector<LinkGroup>& groups) {
  groups.clear();
  co_return co_await DB.Select(
      "SELECT `id`, `name`, `description`, `position`, `shown` FROM `link_groups` WHERE (`shown` = 1) "
      "ORDER BY `position`, `id`",
      {}, groups);
}

core::Awaitable<core::Error> QueryShownPlacedLinks(std::vector<PlacedLink>& links) {
  links.clear();
  const sql::Values values{std::int64_t{2}};
  core::Error err = co_await DB.Select(
      "SELECT f.`id`, f.`siteName`, f.`siteLink`, f.`imgLink`, f.`intro`, COALESCE(p.`group_id`, 0) AS `group_id`, "
      "COALESCE(p.`position`, 0) AS `position` FROM `friendship` f "
      "LEFT JOIN `link_places` p ON p.`link_id` = f.`id` LEFT JOIN `link_groups` g ON g.`id` = p.`group_id` "
      "WHERE (f.`status` = ?) AND (g.`id` IS NULL OR g.`shown` = 1)",
      values, links);
  if (err) co_return err;
  // Sorted here: an ORDER BY over the join would need a temporary table on
  // disk (the rows hold a TEXT column) for every request.
  std::sort(links.begin(), links.end(), [](const PlacedLink& a, const PlacedLink& b) {
    return std::tie(a.Position, a.ID) < std::tie(b.Position, b.ID);
  });
  co_return core::Error{};
}

}  // namespace dao
