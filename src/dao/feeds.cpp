/*
 * Keeps the schedule, claims and stored posts of each link's feed. AddMissingFeeds creates the
 * rows, QueryDueFeeds offers candidates, ClaimFeed or ClaimFeedNow reserves one under a claim
 * name, and WriteFeedFetch stores the outcome under that same name, which also ends the claim.
 * Servers coordinate through the claimed_until and claimed_by columns alone, compared with the
 * database's clock, so their own clocks do not matter. Single statements commit on their own
 * through execAffected; a fetch and its posts share one transaction.
 */
#include "dao/feeds.hpp"

#include "dao/exec_alone.hpp"
#include "dao/init.hpp"

namespace dao {

namespace {

// Tries of a fetch's record before it is given up (its claim then expires).
constexpr int kWriteAttempts = 3;

// The database's clock in UTC milliseconds (whole seconds: the form without
// an argument reads the epoch itself, free of the session's zone).
#define NOW_MS "(UNIX_TIMESTAMP() * 1000)"

// Stops before WHERE so that each query adds its own conditions. COALESCE lets the nullable text
// columns arrive as empty strings.
constexpr std::string_view kDueColumns =
    "SELECT d.link_id, f.siteLink, COALESCE(d.feed_url, '') AS feed_url, COALESCE(d.origin, '') AS origin, "
    "COALESCE(d.etag, '') AS etag, COALESCE(d.last_modified, '') AS last_modified, d.failures FROM feeds d "
    "JOIN friendship f ON f.id = d.link_id ";

struct linkRow {
  std::int64_t LinkID = 0;
  static constexpr auto Fields() { return std::tuple{core::Column("linkId", &linkRow::LinkID, "link_id")}; }
};

struct countRow {
  std::int64_t Count = 0;
  static constexpr auto Fields() { return std::tuple{core::Column("n", &countRow::Count, "n")}; }
};

// The count is 0 on any error, so callers can treat "1 row" as proof that the change was
// committed.
core::Awaitable<core::Error> execAffected(std::string_view statement, sql::Values values, std::uint64_t& affected) {
  sql::ExecResult result;
  core::Error err = co_await ExecAlone(std::string(statement), std::move(values), &result);
  affected = err ? 0 : result.affectedRows;
  co_return err;
}

std::int64_t flag(bool value) { return value ? 1 : 0; }

// Matching claimed_by is the guard: once another server has taken the feed over, no row matches
// and written stays false without an error. The time is not tested, so a claim that ran out but
// was not retaken can still write. With the clock at 1000000 and DelayMs 5000, due_at becomes
// 1005000.
core::Awaitable<core::Error> writeFetchRow(sql::Tx& tx, const FeedWrite& fetch, bool& written) {
  // The order follows the markers in the statement; the last two values belong to its WHERE.
  const sql::Values values{fetch.FeedUrl,      fetch.Origin,     flag(fetch.Discovered), fetch.Etag,
                           fetch.LastModified, fetch.Outcome,    fetch.HttpStatus,       fetch.Failures,
                           flag(fetch.Ok),     flag(fetch.Gone), fetch.DelayMs,          fetch.LinkID,
                           fetch.Claim};
  sql::ExecResult result;
  core::Error err = co_await tx.Exec(
      "UPDATE feeds SET feed_url = NULLIF(?, ''), origin = NULLIF(?, ''), "
      "discovered_at = IF(? = 1, " NOW_MS
      ", discovered_at), etag = NULLIF(?, ''), last_modified = NULLIF(?, ''), "
      "fetched_at = " NOW_MS
      ", outcome = ?, http_status = NULLIF(?, 0), failures = ?, "
      "last_ok_at = IF(? = 1, " NOW_MS ", last_ok_at), gone = ?, due_at = " NOW_MS
      " + ?, claimed_until = 0, claimed_by = NULL WHERE link_id = ? AND claimed_by = ?",
      values, &result);
  // A match always changes the row, since claimed_by goes from a name to NULL, so 1 reliably means
  // the claim was held.
  written = !err && result.affectedRows == 1;
  co_return err;
}

core::Awaitable<core::Error> upsertPost(sql::Tx& tx, std::int64_t linkID, const PostWrite& post, std::int64_t& added) {
  // Decides the publication time twice. A new post without a date gets the current time; a kept
  // one without a date keeps its stored time, or every fetch would move it to the top.
  const std::int64_t dated = flag(post.PublishedMs.has_value());
  // Key and Url are each bound twice, once as text and once for the hash; dated is bound for the
  // insert and again for the update.
  const sql::Values values{linkID,
                           post.Key,
                           post.Key,
                           post.Url,
                           post.Url,
                           post.Title,
                           post.Summary,
                           dated,
                           post.PublishedMs.value_or(0),
                           post.UpdatedMs.value_or(-1),
                           dated};
  sql::ExecResult result;
  // A post already kept by its key or by its link keeps its row, its link
  // and the time it was first seen.
  core::Error err = co_await tx.Exec(
      "INSERT INTO feed_posts (link_id, post_key, key_hash, url, url_hash, title, summary, published_at, "
      "updated_at, first_seen_at) VALUES (?, ?, SHA2(?, 256), ?, SHA2(?, 256), ?, ?, IF(? = 1, ?, " NOW_MS
      "), NULLIF(?, -1), " NOW_MS
      ") ON DUPLICATE KEY UPDATE title = VALUES(title), summary = VALUES(summary), "
      "published_at = IF(? = 1, VALUES(published_at), published_at), updated_at = VALUES(updated_at)",
      values, &result);
  // MySQL reports 1 row for an insert and 2 for an update through the duplicate key, so updates
  // are not counted.
  if (!err && result.affectedRows == 1) ++added;
  co_return err;
}

// Removes posts by age first, then those beyond the newest perLink. With perLink 2 and posts 1, 2
// and 3 published at 30, 20 and 20, posts 1 and 3 stay: equal times fall back to the higher id.
core::Awaitable<core::Error> prunePosts(sql::Tx& tx, std::int64_t linkID, const PostRules& rules) {
  const sql::Values old{linkID, rules.keepMs};
  if (core::Error err =
          co_await tx.Exec("DELETE FROM feed_posts WHERE link_id = ? AND published_at < " NOW_MS " - ?", old))
    co_return err;
  const sql::Values beyond{linkID, linkID, rules.perLink};
  // The inner derived table is needed: MySQL refuses LIMIT directly inside an IN subquery, and
  // refuses a subquery that reads the table being deleted from.
  co_return co_await tx.Exec(
      "DELETE FROM feed_posts WHERE link_id = ? AND id NOT IN (SELECT id FROM (SELECT id FROM feed_posts "
      "WHERE link_id = ? ORDER BY published_at DESC, id DESC LIMIT ?) AS kept)",
      beyond);
}

// The feed row goes first because it proves the claim and stays locked until the transaction ends;
// posts are touched only after that.
core::Awaitable<core::Error> writeFetch(sql::Tx& tx, const FeedWrite& fetch, const PostRules& rules, bool& written,
                                        std::int64_t& added) {
  if (core::Error err = co_await writeFetchRow(tx, fetch, written)) co_return err;
  // Without Posts the stored ones are left alone, while an empty list still prunes. added counts
  // inserts, even of posts that the pruning then removes.
  if (!written || !fetch.Posts) co_return core::Error();
  for (const PostWrite& post : *fetch.Posts) {
    if (core::Error err = co_await upsertPost(tx, fetch.LinkID, post, added)) co_return err;
  }
  co_return co_await prunePosts(tx, fetch.LinkID, rules);
}

}  // namespace

core::Awaitable<core::Error> AddMissingFeeds(std::int64_t spreadMs) {
  // Read first without locks: an INSERT ... SELECT would hold shared locks on
  // the feeds rows that the fetches of other servers update.
  std::vector<linkRow> missing;
  if (core::Error err =
          co_await DB.Select("SELECT f.id AS link_id FROM friendship f LEFT JOIN feeds d ON d.link_id = f.id "
                             "WHERE d.link_id IS NULL AND f.status = 2",
                             {}, missing))
    co_return err;
  for (const linkRow& link : missing) {
    std::uint64_t added = 0;
    const sql::Values values{link.LinkID, spreadMs};
    // IGNORE covers a row that another server added since the read. The random part spreads first
    // fetches: spreadMs 60000 gives a delay of 0 to 59999 ms. Each insert commits alone, so after
    // a failure the earlier rows stay and a later call adds the rest.
    if (core::Error err = co_await execAffected(
            "INSERT IGNORE INTO feeds (link_id, due_at) VALUES (?, " NOW_MS " + FLOOR(RAND() * ?))", values, added))
      co_return err;
  }
  co_return core::Error();
}

// The rows are only candidates, longest overdue first. Another server may read the same ones, so a
// fetch must wait until ClaimFeed has won.
core::Awaitable<core::Error> QueryDueFeeds(std::int64_t limit, std::vector<DueFeed>& out) {
  out.clear();
  const sql::Values values{limit};
  co_return co_await DB.Select(std::string(kDueColumns) + "WHERE d.due_at <= " NOW_MS " AND d.claimed_until <= " NOW_MS
                                                          " AND d.gone = 0 AND f.status = 2 ORDER BY d.due_at LIMIT ?",
                               values, out);
}

core::Awaitable<core::Error> QueryShownFeed(std::int64_t linkID, DueFeed& feed, bool& found) {
  found = false;
  std::uint64_t added = 0;
  const sql::Values link{linkID};
  // The SELECT yields nothing unless the link has status 2, so no row is made for other links;
  // IGNORE leaves an existing row as it is.
  if (core::Error err = co_await execAffected(
          "INSERT IGNORE INTO feeds (link_id) SELECT id FROM friendship WHERE id = ? AND status = 2", link, added))
    co_return err;
  std::vector<DueFeed> rows;
  // The status is tested again because a feeds row may remain from when the link was shown.
  core::Error err = co_await DB.Select(std::string(kDueColumns) + "WHERE d.link_id = ? AND f.status = 2", link, rows);
  // With no rows err is empty, so the caller sees success with found still false.
  if (err || rows.empty()) co_return err;
  feed = std::move(rows.front());
  found = true;
  co_return core::Error();
}

// Test and claim are one UPDATE, so of two servers the second waits for the row, then finds
// claimed_until in the future and changes nothing. At clock 1000000 a claimMs of 60000 stores
// 1060000, and the feed can be claimed again from that moment on.
core::Awaitable<core::Error> ClaimFeed(std::int64_t linkID, const std::string& claim, std::int64_t claimMs, bool& won) {
  std::uint64_t affected = 0;
  const sql::Values values{claimMs, claim, linkID};
  core::Error err = co_await execAffected("UPDATE feeds SET claimed_until = " NOW_MS
                                          " + ?, claimed_by = ? WHERE link_id = ? AND due_at <= " NOW_MS
                                          " AND claimed_until <= " NOW_MS " AND gone = 0",
                                          values, affected);
  won = !err && affected == 1;
  co_return err;
}

// Leaves out the due time and the gone mark, so even a feed marked gone can be claimed; a running
// claim still blocks it.
core::Awaitable<core::Error> ClaimFeedNow(std::int64_t linkID, const std::string& claim, bool& won) {
  std::uint64_t affected = 0;
  const sql::Values values{kFeedClaimMs, claim, linkID};
  core::Error err = co_await execAffected("UPDATE feeds SET claimed_until = " NOW_MS
                                          " + ?, claimed_by = ? WHERE link_id = ? AND claimed_until <= " NOW_MS,
                                          values, affected);
  won = !err && affected == 1;
  co_return err;
}

core::Awaitable<core::Error> WriteFeedFetch(const FeedWrite& fetch, const PostRules& rules, bool& written,
                                            std::int64_t& added) {
  // A transaction that the database ends (a deadlock with another server's,
  // a cluster's conflict) is tried again: its claim still holds.
  core::Error err;
  for (int attempt = 0; attempt < kWriteAttempts; ++attempt) {
    written = false;
    added = 0;
    // Each attempt needs a new transaction, and a failed Begin uses up an attempt too.
    sql::Tx tx;
    if ((err = co_await DB.Begin(tx))) continue;
    err = co_await writeFetch(tx, fetch, rules, written, added);
    if (err || !written) {
      co_await tx.Rollback();
      added = 0;
      // No error here means the claim was lost. Trying again could not bring it back, so this
      // returns success with written false.
      if (!err) co_return err;
      written = false;
      continue;
    }
    if (!(err = co_await tx.Commit())) co_return err;
    // The commit failed, so the results set inside the transaction are taken back before the next
    // attempt or the final return.
    written = false;
    added = 0;
  }
  co_return err;
}

core::Awaitable<core::Error> ReleaseFeedClaims(const std::string& claimPrefix) {
  std::uint64_t released = 0;
  // The dash keeps similar names apart: prefix "a1" matches "a1-7" but not "a10-7".
  const sql::Values values{claimPrefix + "-%"};
  co_return co_await execAffected("UPDATE feeds SET claimed_until = 0, claimed_by = NULL WHERE claimed_by LIKE ?",
                                  values, released);
}

// Applies the age limit across all links, and so reaches posts of links that are no longer
// fetched, which prunePosts would not visit.
core::Awaitable<core::Error> DeleteOldPosts(std::int64_t keepMs) {
  std::uint64_t removed = 0;
  const sql::Values values{keepMs};
  co_return co_await execAffected("DELETE FROM feed_posts WHERE published_at < " NOW_MS " - ?", values, removed);
}

core::Awaitable<core::Error> CountFailingFeeds(std::int64_t& count) {
  std::vector<countRow> rows;
  // A NULL outcome, as after SetFeedAddress, is not a failure, and neither is a site without a
  // feed.
  core::Error err = co_await DB.Select(
      "SELECT COUNT(*) AS n FROM feeds d JOIN friendship f ON f.id = d.link_id WHERE f.status = 2 AND d.gone = 0 "
      "AND d.outcome IS NOT NULL AND d.outcome NOT IN ('ok', 'not_modified', 'no_feed')",
      {}, rows);
  count = rows.empty() ? 0 : rows.front().Count;
  co_return err;
}

core::Awaitable<core::Error> SetFeedAddress(std::int64_t linkID, const std::optional<std::string>& url, bool& found) {
  found = false;
  std::vector<countRow> links;
  const sql::Values id{linkID};
  if (core::Error err = co_await DB.Select("SELECT COUNT(*) AS n FROM friendship WHERE id = ?", id, links))
    co_return err;
  // An unknown link is reported through found, not as an error. Links of any status are accepted.
  if (links.empty() || links.front().Count == 0) co_return core::Error();
  const std::string address = url.value_or("");
  const std::string origin = url ? "owner" : "";
  std::uint64_t affected = 0;
  const sql::Values values{linkID, address, origin};
  // The validators are cleared because they belong to the old address and could make the new one
  // look unmodified. due_at 0 makes the feed due at once. Without a url both address and origin
  // become NULL; stored posts are not touched.
  core::Error err = co_await execAffected(
      "INSERT INTO feeds (link_id, feed_url, origin) VALUES (?, NULLIF(?, ''), NULLIF(?, '')) ON DUPLICATE KEY "
      "UPDATE feed_url = VALUES(feed_url), origin = VALUES(origin), discovered_at = NULL, etag = NULL, "
      "last_modified = NULL, outcome = NULL, http_status = NULL, failures = 0, gone = 0, due_at = 0",
      values, affected);
  // affected is not used, since setting values that are already stored may change 0 rows.
  found = !err;
  co_return err;
}

#undef NOW_MS

}  // namespace dao
