/*
 * Answers the page and operator queries about feeds and posts, each as one SELECT outside any
 * explicit transaction. Listing posts takes two steps: QueryShownPostOrder reads narrow rows, the
 * caller picks ids from them, and QueryPostsByID loads the wide rows. That second step does not
 * test again whether a link is shown, so its ids should come from the first.
 */
#include "dao/feed_views.hpp"

#include "dao/init.hpp"
#include "dao/placeholders.hpp"

namespace dao {

namespace {

// The links the blog's pages show: status 2, in no hidden group.
constexpr std::string_view kShownLinks =
    "friendship f LEFT JOIN link_places lp ON lp.link_id = f.id LEFT JOIN link_groups g ON g.id = lp.group_id ";
constexpr std::string_view kShown = "f.status = 2 AND (g.id IS NULL OR g.shown = 1)";

}  // namespace

core::Awaitable<core::Error> QueryShownPostOrder(std::optional<std::int64_t> link, std::vector<PostOrderRow>& rows) {
  rows.clear();
  std::string statement = "SELECT p.id, p.link_id, p.published_at FROM feed_posts p JOIN " + std::string(kShownLinks) +
                          "ON f.id = p.link_id WHERE " + std::string(kShown);
  if (link) statement += " AND p.link_id = ?";
  // This is the count-and-value form: one value when a link is given, none otherwise, matching the
  // optional marker above.
  const sql::Values values(link ? 1 : 0, sql::Value(link.value_or(0)));
  co_return co_await DB.Select(statement, values, rows);
}

core::Awaitable<core::Error> QueryPostsByID(const std::vector<std::int64_t>& ids, std::vector<ShownPostRow>& rows) {
  rows.clear();
  // MySQL rejects an empty IN (), so no ids means success with no rows.
  if (ids.empty()) co_return core::Error();
  const sql::Values values(ids.begin(), ids.end());
  co_return co_await DB.Select(
      "SELECT p.id, p.link_id, f.siteName, f.siteLink, f.imgLink, p.title, p.url, p.summary, p.published_at, "
      "COALESCE(p.updated_at, -1) AS updated_at FROM feed_posts p JOIN friendship f ON f.id = p.link_id "
      "WHERE p.id IN (" +
          Placeholders(ids.size()) + ")",
      values, rows);
}

core::Awaitable<core::Error> QueryShownFeeds(std::vector<ShownFeedRow>& rows) {
  rows.clear();
  co_return co_await DB.Select(
      "SELECT f.id AS link_id, COALESCE(d.outcome, '') AS outcome, COALESCE(d.fetched_at, -1) AS fetched_at FROM " +
          std::string(kShownLinks) + "LEFT JOIN feeds d ON d.link_id = f.id WHERE " + std::string(kShown),
      {}, rows);
}

// Left joins keep links that have no feed or no post, and COALESCE gives those the row's absent
// marks. The subquery picks at most one post per link, so no link repeats; of two posts with the
// same published_at, the higher id wins.
core::Awaitable<core::Error> QueryFeedViews(std::optional<std::int64_t> linkID, std::vector<FeedViewRow>& rows) {
  rows.clear();
  std::string statement =
      "SELECT f.id AS link_id, COALESCE(f.siteName, '') AS siteName, COALESCE(f.siteLink, '') AS siteLink, f.status, "
      "COALESCE(d.feed_url, '') AS feed_url, COALESCE(d.origin, '') AS origin, COALESCE(d.fetched_at, -1) AS "
      "fetched_at, COALESCE(d.outcome, '') AS outcome, COALESCE(d.http_status, 0) AS http_status, "
      "COALESCE(d.failures, 0) AS failures, COALESCE(d.last_ok_at, -1) AS last_ok_at, "
      "COALESCE(p.published_at, -1) AS last_post_at, COALESCE(p.title, '') AS last_post_title, "
      "COALESCE(p.url, '') AS last_post_url, COALESCE(d.gone, 0) AS gone FROM friendship f "
      "LEFT JOIN feeds d ON d.link_id = f.id LEFT JOIN feed_posts p ON p.id = (SELECT n.id FROM feed_posts n "
      "WHERE n.link_id = f.id ORDER BY n.published_at DESC, n.id DESC LIMIT 1)";
  if (linkID) statement += " WHERE f.id = ?";
  const sql::Values values(linkID ? 1 : 0, sql::Value(linkID.value_or(0)));
  // Added last because ORDER BY must follow the optional WHERE.
  statement += " ORDER BY f.id";
  co_return co_await DB.Select(statement, values, rows);
}

// Only the status is tested here, not the group, so links in hidden groups are included.
core::Awaitable<core::Error> QueryFeedAddresses(std::vector<FeedAddressRow>& rows) {
  rows.clear();
  co_return co_await DB.Select(
      "SELECT d.link_id, d.feed_url FROM feeds d JOIN friendship f ON f.id = d.link_id "
      "WHERE f.status = 2 AND d.feed_url IS NOT NULL AND d.gone = 0",
      {}, rows);
}

}  // namespace dao
