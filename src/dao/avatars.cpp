/*
 * Keeps the fetch schedule, the claims and the images of link avatars. A link gets a row in
 * avatar_fetches, a server claims that row with a conditional UPDATE, and WriteAvatarFetch stores
 * the outcome and images while the claim is still its own. Times are compared by the database's
 * clock, so servers with differing clocks agree. The remaining queries count, list and serve the
 * images kept in avatars.
 */
#include "dao/avatars.hpp"

#include "dao/exec_alone.hpp"
#include "dao/init.hpp"

namespace dao {

namespace {

// The database's clock in UTC milliseconds.
#define NOW_MS "(UNIX_TIMESTAMP() * 1000)"

// Shown links with an image address: the only ones whose avatar is fetched
// (a waiting application never is).
#define FETCHED_LINK "f.status = 2 AND f.imgLink IS NOT NULL AND f.imgLink <> ''"
// Due by time, or because the link's address changed since the last fetch. The null-safe <=>
// matters for a link never fetched: a plain = with a NULL source_url would give NULL, and the row
// would not count as due.
#define DUE "(a.due_at <= " NOW_MS " OR NOT (a.source_url <=> f.imgLink))"

// Ends inside its WHERE, so callers append " AND ...", and its first parameter is the image size.
// The etag and date are taken from an image of the link's current address, so a changed address is
// fetched without the old validators. A link without a row in avatar_fetches does not appear.
constexpr std::string_view kDueSelect =
    "SELECT f.id AS id, f.imgLink AS imgLink, COALESCE(k.etag, '') AS etag, "
    "COALESCE(k.last_modified, '') AS lastModified FROM avatar_fetches a JOIN friendship f ON f.id = a.link_id "
    "LEFT JOIN avatars k ON k.link_id = f.id AND k.size = ? AND k.source_url = f.imgLink WHERE " FETCHED_LINK;

// Runs inside the transaction that has just confirmed the claim. An unmodified image gets a new
// fetch time, a fetch without images leaves the old ones in place, and new images replace every
// size of the link.
core::Awaitable<core::Error> keepImages(sql::Tx& tx, const AvatarFetchWrite& fetch) {
  if (fetch.Outcome == "not_modified") {
    const sql::Values link{fetch.LinkID};
    co_return co_await tx.Exec("UPDATE avatars SET fetched_at = " NOW_MS " WHERE link_id = ?", link);
  }
  if (fetch.Images.empty()) co_return core::Error();
  const sql::Values link{fetch.LinkID};
  if (core::Error err = co_await tx.Exec("DELETE FROM avatars WHERE link_id = ?", link)) co_return err;
  for (const AvatarImage& image : fetch.Images) {
    // An empty etag or date is stored as NULL, and kDueSelect turns it back into an empty string.
    const sql::Values row{fetch.LinkID,    image.Size, image.Sha256,      image.Bytes,
                          fetch.SourceUrl, fetch.ETag, fetch.LastModified};
    if (core::Error err = co_await tx.Exec(
            "INSERT INTO avatars (link_id, size, sha256, bytes, source_url, etag, last_modified, fetched_at) "
            "VALUES (?, ?, ?, ?, ?, NULLIF(?, ''), NULLIF(?, ''), " NOW_MS ")",
            row)) {
      co_return err;
    }
  }
  co_return core::Error();
}

struct idRow {
  std::int64_t ID = 0;
  static constexpr auto Fields() { return std::tuple{core::Column("id", &idRow::ID, "id")}; }
};

// A deadlock, or a cluster's certification conflict: the transaction may
// simply run again.
bool worthRetrying(const core::Error& err) { return err.Message().find("(40001)") != std::string::npos; }

// Counts the first run too, so there are at most two repeats.
constexpr int kWriteTries = 3;

struct countRow {
  std::int64_t Count = 0;
  static constexpr auto Fields() { return std::tuple{core::Column("n", &countRow::Count, "n")}; }
};

struct servedRow {
  std::string SiteName;
  std::string Sha256;
  std::string Bytes;
  static constexpr auto Fields() {
    return std::tuple{core::Column("siteName", &servedRow::SiteName, "siteName"),
                      core::Column("sha256", &servedRow::Sha256, "sha256"),
                      core::Column("bytes", &servedRow::Bytes, "bytes")};
  }
};

}  // namespace

core::Awaitable<core::Error> AddMissingAvatarFetches() {
  // A plain read first, then one insert per link: an INSERT ... SELECT would
  // lock every row it reads against the keeper's own writes.
  std::vector<idRow> missing;
  if (core::Error err =
          co_await DB.Select("SELECT f.id AS id FROM friendship f LEFT JOIN avatar_fetches a ON a.link_id = f.id "
                             "WHERE a.link_id IS NULL AND " FETCHED_LINK,
                             {}, missing)) {
    co_return err;
  }
  // IGNORE lets a row that another server added since the read pass without an error. A due_at of
  // 0 makes the link due at once.
  for (const idRow& row : missing) {
    const sql::Values link{row.ID};
    std::uint64_t added = 0;
    if (core::Error err =
            co_await ExecAlone("INSERT IGNORE INTO avatar_fetches (link_id, due_at) VALUES (?, 0)", link, added)) {
      co_return err;
    }
  }
  co_return core::Error();
}

// Lists candidates, the longest due first, without reserving them: another server may read the
// same rows, and ClaimAvatar settles who gets one.
core::Awaitable<core::Error> QueryDueAvatars(std::int64_t limit, std::int64_t keptSize, std::vector<DueAvatar>& out) {
  out.clear();
  const sql::Values values{keptSize, limit};
  const std::string statement =
      std::string(kDueSelect) + " AND " DUE " AND a.claimed_until <= " NOW_MS " ORDER BY a.due_at LIMIT ?";
  co_return co_await DB.Select(statement, values, out);
}

// Skips the tests for due time and claims, but the link must still be shown, have an address and
// have a fetch row; otherwise `out` stays empty.
core::Awaitable<core::Error> QueryAvatarOf(std::int64_t linkID, std::int64_t keptSize, std::vector<DueAvatar>& out) {
  out.clear();
  const sql::Values values{keptSize, linkID};
  co_return co_await DB.Select(std::string(kDueSelect) + " AND f.id = ?", values, out);
}

// Tests and claims in one UPDATE, so of two servers one wins: the first moves claimed_until to now
// plus claimMs, and the second then matches no row. With a claimMs of 60000 the claim lapses after
// a minute, so a server that dies does not hold the link for good.
core::Awaitable<core::Error> ClaimAvatar(std::int64_t linkID, const std::string& claim, std::int64_t claimMs,
                                         bool& won) {
  const sql::Values values{claimMs, claim, linkID};
  std::uint64_t affected = 0;
  core::Error err = co_await ExecAlone(
      "UPDATE avatar_fetches a JOIN friendship f ON f.id = a.link_id SET a.claimed_until = " NOW_MS
      " + ?, a.claimed_by = ? WHERE a.link_id = ? AND a.claimed_until <= " NOW_MS " AND " DUE " AND " FETCHED_LINK,
      values, affected);
  won = !err && affected == 1;
  co_return err;
}

// Claims a link whether or not it is due, adding its fetch row first when there is none. A running
// claim of another server still wins.
core::Awaitable<core::Error> ClaimAvatarNow(std::int64_t linkID, const std::string& claim, bool& won) {
  const sql::Values add{linkID};
  std::uint64_t affected = 0;
  core::Error err = co_await ExecAlone("INSERT IGNORE INTO avatar_fetches (link_id) VALUES (?)", add, affected);
  if (!err) {
    const sql::Values values{kAvatarClaimMs, claim, linkID};
    err = co_await ExecAlone("UPDATE avatar_fetches SET claimed_until = " NOW_MS
                             " + ?, claimed_by = ? WHERE link_id = ? AND claimed_until <= " NOW_MS,
                             values, affected);
  }
  // The test of err matters here: after a failure `affected` may still hold the count of the
  // insert.
  won = !err && affected == 1;
  co_return err;
}

namespace {

// One try of the write: the fetch row and the images change in the same transaction, or neither
// does. No error with `written` false means that the claim was lost.
core::Awaitable<core::Error> writeFetchOnce(const AvatarFetchWrite& fetch, std::int64_t intervalMs, bool& written) {
  written = false;
  sql::Tx tx;
  if (core::Error err = co_await DB.Begin(tx)) co_return err;
  const sql::Values values{fetch.SourceUrl, fetch.Outcome, intervalMs, fetch.LinkID, fetch.Claim};
  sql::ExecResult result;
  // The row is matched by the claim's name and not by its time, so a lapsed claim that nobody took
  // over still counts. claimed_by turns from a name to NULL, so a matched row is a changed one and
  // affectedRows is 1.
  core::Error err = co_await tx.Exec("UPDATE avatar_fetches SET source_url = ?, fetched_at = " NOW_MS
                                     ", outcome = ?, due_at = " NOW_MS
                                     " + ?, claimed_until = 0, claimed_by = NULL WHERE link_id = ? AND claimed_by = ?",
                                     values, &result);
  // A claim that no longer holds: another server fetched it; nothing is kept.
  if (!err && result.affectedRows == 1) err = co_await keepImages(tx, fetch);
  if (err || result.affectedRows != 1) {
    co_await tx.Rollback();
    co_return err;
  }
  if (core::Error err = co_await tx.Commit()) co_return err;
  written = true;
  co_return core::Error();
}

}  // namespace

core::Awaitable<core::Error> WriteAvatarFetch(const AvatarFetchWrite& fetch, std::int64_t intervalMs, bool& written) {
  core::Error err;
  // Each try starts a new transaction and resets `written`, so a retry repeats the whole write.
  // Errors other than a conflict end the loop at once.
  for (int tries = 0; tries < kWriteTries; ++tries) {
    err = co_await writeFetchOnce(fetch, intervalMs, written);
    if (!err || !worthRetrying(err)) break;
  }
  co_return err;
}

core::Awaitable<core::Error> ReleaseAvatarClaims(const std::string& claimPrefix) {
  // The dash closes the prefix: "web1" releases web1-7 but not web12-7.
  const sql::Values values{claimPrefix + "-%"};
  std::uint64_t released = 0;
  co_return co_await ExecAlone("UPDATE avatar_fetches SET claimed_until = 0, claimed_by = NULL WHERE claimed_by LIKE ?",
                               values, released);
}

core::Awaitable<core::Error> CountKeptAvatars(std::int64_t keptSize, std::int64_t& count) {
  std::vector<countRow> rows;
  const sql::Values values{keptSize};
  core::Error err = co_await DB.Select("SELECT COUNT(*) AS n FROM avatars WHERE size = ?", values, rows);
  // A failed query leaves no rows, so `count` is 0 beside the error.
  count = rows.empty() ? 0 : rows.front().Count;
  co_return err;
}

core::Awaitable<core::Error> QueryKeptHashes(std::int64_t size, std::vector<KeptHash>& out) {
  out.clear();
  const sql::Values values{size};
  co_return co_await DB.Select("SELECT link_id, sha256 FROM avatars WHERE size = ?", values, out);
}

// Three outcomes without an error: a link that does not exist or has another status leaves `out`
// empty, a shown link without an image of this size gives its site name with `kept` false, and
// otherwise the hash and bytes are there too.
core::Awaitable<core::Error> ReadServedAvatar(std::int64_t linkID, std::int64_t size, ServedAvatar& out) {
  out = ServedAvatar{};
  std::vector<servedRow> rows;
  const sql::Values values{size, linkID};
  if (core::Error err = co_await DB.Select(
          "SELECT f.siteName AS siteName, COALESCE(a.sha256, '') AS sha256, COALESCE(a.bytes, '') AS bytes "
          "FROM friendship f LEFT JOIN avatars a ON a.link_id = f.id AND a.size = ? WHERE f.id = ? AND f.status = 2",
          values, rows)) {
    co_return err;
  }
  if (rows.empty()) co_return core::Error();
  out.shown = true;
  out.siteName = std::move(rows.front().SiteName);
  // Read before the next line moves the hash away.
  out.kept = !rows.front().Sha256.empty();
  out.sha256 = std::move(rows.front().Sha256);
  out.bytes = std::move(rows.front().Bytes);
  co_return core::Error();
}

#undef DUE
#undef FETCHED_LINK
#undef NOW_MS

}  // namespace dao
