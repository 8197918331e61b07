/*
 * Keeps the schedule, claims and results of the link checks in `link_checks`, and moves links
 * between status 2 and status 3 by those results. A link first gets a row, is read as due, is
 * claimed under a name, and has its result stored only while the row still carries that name. The
 * hide step reads the failure count that the stored result left, so it has to come after it.
 * Claims are decided by the affected row count of a conditional update, while a status change
 * shares a transaction with its outbox rows.
 */
#include "dao/link_checks.hpp"

#include <atomic>

#include "dao/exec_alone.hpp"
#include "dao/init.hpp"
#include "dao/outbox.hpp"

namespace dao {

namespace {

// The database's clock in UTC milliseconds (whole seconds: the form without
// an argument reads the epoch itself, free of the session's zone).
#define NOW_MS "(UNIX_TIMESTAMP() * 1000)"

// Links the checker looks at: waiting, shown, and those it hid itself.
constexpr std::string_view kCheckedStatus = "(f.status IN (1, 2) OR (f.status = 3 AND c.hidden_by_checker = 1))";

// The longest final URL kept; a longer one is cut before a UTF-8 sequence.
constexpr std::size_t kFinalUrlMax = 2048;

// `url[end]` is the first byte to be dropped. If it continues a UTF-8 sequence, `end` steps back
// to that sequence's lead byte, so the sequence goes as a whole: one starting at byte 2047 leaves
// a URL of 2047 bytes.
std::string cutUrl(std::string url) {
  if (url.size() <= kFinalUrlMax) return url;
  std::size_t end = kFinalUrlMax;
  while (end > 0 && (static_cast<unsigned char>(url[end]) & 0xC0) == 0x80) --end;
  url.resize(end);
  return url;
}

// Runs a status change of the checker in a transaction of its own and, when
// it changed a row and notifications are on, the outbox rows of the status
// event and of the checker's own event in the same transaction.
core::Awaitable<core::Error> changeStatus(std::string_view statement, const sql::Values& values, std::int64_t linkID,
                                          const OutboxChannels* outbox, std::string_view statusEvent,
                                          std::string_view checkerEvent, bool& changed) {
  changed = false;
  sql::Tx tx;
  if (core::Error err = co_await DB.Begin(tx)) co_return err;
  sql::ExecResult result;
  core::Error err = co_await tx.Exec(statement, values, &result);
  // The joined updates passed in here set a column in each of two tables, so one link can count as
  // more than one affected row; hence the test for more than zero. No change means no events.
  if (!err && outbox != nullptr && result.affectedRows > 0) {
    err = co_await WriteEvent(tx, *outbox, statusEvent, linkID);
    if (!err) err = co_await WriteEvent(tx, *outbox, checkerEvent, linkID);
  }
  if (err) {
    co_await tx.Rollback();
    co_return err;
  }
  if (core::Error err = co_await tx.Commit()) co_return err;
  // Set only after the commit has succeeded, so a caller never sees true for a change that was
  // rolled back.
  changed = result.affectedRows > 0;
  co_return core::Error();
}

struct failingRow {
  std::int64_t Count = 0;
  static constexpr auto Fields() { return std::tuple{core::Column("n", &failingRow::Count, "n")}; }
};

}  // namespace

// With the mark at 0, ShowRecoveredLink no longer matches the link, and QueryDueLinks skips it
// while its status is 3.
core::Awaitable<core::Error> ClearCheckerMark(sql::Tx& tx, std::int64_t linkID) {
  const sql::Values link{linkID};
  co_return co_await tx.Exec("UPDATE `link_checks` SET `hidden_by_checker` = 0 WHERE `link_id` = ?", link);
}

// The left join finds the links without a row, and IGNORE skips a row that another server added in
// the meantime. The random part runs from 0 to `intervalMs` - 1; a waiting link gets 0 and so
// sorts ahead of the others in QueryDueLinks.
core::Awaitable<core::Error> AddMissingLinkChecks(std::int64_t intervalMs) {
  const sql::Values values{intervalMs};
  std::uint64_t added = 0;
  co_return co_await ExecAlone(
      "INSERT IGNORE INTO link_checks (link_id, due_at) SELECT f.id, IF(f.status = 1, 0, " NOW_MS
      " + FLOOR(RAND() * ?)) FROM friendship f LEFT JOIN link_checks c ON c.link_id = f.id "
      "WHERE c.link_id IS NULL AND f.status IN (1, 2)",
      values, added);
}

// Only reads, so two servers can get the same link from it; each has to win ClaimLink before it
// checks the link.
core::Awaitable<core::Error> QueryDueLinks(std::int64_t limit, std::vector<DueLink>& out) {
  out.clear();
  const sql::Values values{limit};
  const std::string statement =
      "SELECT f.id AS id, f.siteLink AS siteLink, f.imgLink AS imgLink FROM link_checks c "
      "JOIN friendship f ON f.id = c.link_id WHERE c.due_at <= " NOW_MS " AND c.claimed_until <= " NOW_MS " AND " +
      std::string(kCheckedStatus) + " ORDER BY c.due_at LIMIT ?";
  co_return co_await DB.Select(statement, values, out);
}

// The conditions are tested again inside the update. If two servers try the same link, the first
// moves `claimed_until` into the future, so the second matches no row, gets 0 affected rows and
// has `won` false.
core::Awaitable<core::Error> ClaimLink(std::int64_t linkID, const std::string& claim, std::int64_t claimMs, bool& won) {
  const sql::Values values{claimMs, claim, linkID};
  std::uint64_t affected = 0;
  core::Error err =
      co_await ExecAlone("UPDATE link_checks SET claimed_until = " NOW_MS
                         " + ?, claimed_by = ? WHERE link_id = ? AND due_at <= " NOW_MS " AND claimed_until <= " NOW_MS,
                         values, affected);
  won = !err && affected == 1;
  co_return err;
}

// Adds the row first if there is none, because the update can only claim an existing row.
// `affected` then has to come from the update, not from the insert, which may add nothing for a
// link that already has its row.
core::Awaitable<core::Error> ClaimLinkNow(std::int64_t linkID, const std::string& claim, bool& won) {
  const sql::Values add{linkID};
  std::uint64_t affected = 0;
  core::Error err = co_await ExecAlone("INSERT IGNORE INTO link_checks (link_id) VALUES (?)", add, affected);
  if (!err) {
    const sql::Values values{kClaimMs, claim, linkID};
    err = co_await ExecAlone("UPDATE link_checks SET claimed_until = " NOW_MS
                             " + ?, claimed_by = ? WHERE link_id = ? AND claimed_until <= " NOW_MS,
                             values, affected);
  }
  won = !err && affected == 1;
  co_return err;
}

// The update matches on `claimed_by` alone, not on the claim's time: a slow check may still write
// after its claim expired, but not once another server has put its own name there. In that case no
// row matches and `written` is false.
core::Awaitable<core::Error> WriteCheck(const CheckWrite& check, std::int64_t intervalMs, bool& written) {
  const std::int64_t ok = check.Outcome == "ok" ? 1 : 0;
  // -1 stands for unknown and becomes NULL through NULLIF in the statement; 0 and 1 are stored as
  // they are.
  const std::int64_t backlink = check.Backlink ? (*check.Backlink ? 1 : 0) : -1;
  // The order follows the placeholders. `ok` is bound twice: once to reset or raise `failures`,
  // once to move or keep `last_ok_at`. A failed check after two earlier failures thus stores 3 and
  // leaves `last_ok_at` alone.
  const sql::Values values{check.Outcome,
                           check.HttpStatus,
                           cutUrl(check.FinalUrl),
                           check.ElapsedMs,
                           ok,
                           ok,
                           backlink,
                           check.Image.value_or(""),
                           intervalMs,
                           check.LinkID,
                           check.Claim};
  std::uint64_t affected = 0;
  core::Error err = co_await ExecAlone(
      "UPDATE link_checks SET checked_at = " NOW_MS
      ", outcome = ?, http_status = NULLIF(?, 0), "
      "final_url = NULLIF(?, ''), elapsed_ms = ?, failures = IF(? = 1, 0, failures + 1), "
      "last_ok_at = IF(? = 1, " NOW_MS
      ", last_ok_at), backlink = NULLIF(?, -1), image = NULLIF(?, ''), "
      "due_at = " NOW_MS " + ?, claimed_until = 0, claimed_by = NULL WHERE link_id = ? AND claimed_by = ?",
      values, affected);
  written = !err && affected == 1;
  co_return err;
}

// Requiring status 2 in the update makes a repeated call change nothing, so the events are not
// written twice.
core::Awaitable<core::Error> HideFailingLink(std::int64_t linkID, std::int64_t failures, const OutboxChannels* outbox,
                                             bool& hidden) {
  const sql::Values values{linkID, failures};
  co_return co_await changeStatus(
      "UPDATE friendship f JOIN link_checks c ON c.link_id = f.id SET f.status = 3, c.hidden_by_checker = 1 "
      "WHERE f.id = ? AND f.status = 2 AND c.failures >= ?",
      values, linkID, outbox, kLinkHidden, kLinkFailing, hidden);
}

// Does not look at the last outcome or at `failures`, so the caller decides when the link has
// recovered. A link at status 3 without the mark is left as it is.
core::Awaitable<core::Error> ShowRecoveredLink(std::int64_t linkID, const OutboxChannels* outbox, bool& shown) {
  const sql::Values values{linkID};
  co_return co_await changeStatus(
      "UPDATE friendship f JOIN link_checks c ON c.link_id = f.id SET f.status = 2, c.hidden_by_checker = 0 "
      "WHERE f.id = ? AND f.status = 3 AND c.hidden_by_checker = 1",
      values, linkID, outbox, kLinkShown, kLinkRestored, shown);
}

// The dash keeps servers with similar names apart: prefix "a1" matches "a1-7" but not "a10-7".
core::Awaitable<core::Error> ReleaseClaims(const std::string& claimPrefix) {
  const sql::Values values{claimPrefix + "-%"};
  std::uint64_t released = 0;
  co_return co_await ExecAlone("UPDATE link_checks SET claimed_until = 0, claimed_by = NULL WHERE claimed_by LIKE ?",
                               values, released);
}

core::Awaitable<core::Error> CountFailingLinks(std::int64_t& count) {
  std::vector<failingRow> rows;
  core::Error err = co_await DB.Select(
      "SELECT COUNT(*) AS n FROM link_checks WHERE checked_at IS NOT NULL AND outcome <> 'ok'", {}, rows);
  // COUNT(*) answers one row even for an empty table, so no rows here goes with a failed query;
  // the error is returned beside the 0.
  count = rows.empty() ? 0 : rows.front().Count;
  co_return err;
}

#undef NOW_MS

}  // namespace dao
