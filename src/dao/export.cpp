/*
 * Reads and writes the rows that an export or import moves, each call on the caller's transaction,
 * which it neither commits nor rolls back. Reads empty their output before the query, and the link
 * read assembles its SQL from the options. Writes are upserts, so repeating one for a link
 * replaces its values.
 */
#include "dao/export.hpp"

namespace dao {

namespace {

// hasEmail tests the joined row, not the address: a row with an empty address gives 1 and '', no
// row gives 0 and ''.
constexpr std::string_view kContactColumns =
    ", IF(a.link_id IS NULL, 0, 1) AS hasEmail, COALESCE(a.email, '') AS email ";

std::string linksStatement(const LinkReadOptions& options) {
  // Either head must bring its own SELECT, and the c and a columns need the joins that the same
  // options add below.
  std::string statement = options.checks ? std::string(LinkHealthColumns()) : "SELECT f.* ";
  if (options.contacts) statement += kContactColumns;
  statement += "FROM friendship f ";
  if (options.checks) statement += "LEFT JOIN link_checks c ON c.link_id = f.id ";
  if (options.contacts) statement += "LEFT JOIN applicant_contacts a ON a.link_id = f.id ";
  if (options.lock) statement += "FOR UPDATE";
  return statement;
}

}  // namespace

core::Awaitable<core::Error> ReadAllTags(sql::Tx& tx, bool lock, std::vector<Tag>& tags) {
  tags.clear();
  co_return co_await tx.Select(lock ? "SELECT * FROM `tags` FOR UPDATE" : "SELECT * FROM `tags`", {}, tags);
}

core::Awaitable<core::Error> ReadAllLinks(sql::Tx& tx, const LinkReadOptions& options,
                                          std::vector<ExportLinkRow>& links) {
  links.clear();
  const std::string statement = linksStatement(options);
  co_return co_await tx.Select(statement, {}, links);
}

core::Awaitable<core::Error> WriteLinkCheck(sql::Tx& tx, const LinkHealthRow& row, std::int64_t dueAtMs) {
  const sql::Values values{row.Link.ID,  row.CheckedAt, row.Outcome,  row.HttpStatus, row.FinalUrl, row.ElapsedMs,
                           row.Failures, row.LastOkAt,  row.Backlink, row.Image,      dueAtMs};
  // NULLIF turns the marks into NULL, so HttpStatus 0 or LastOkAt -1 is stored as absent. due_at
  // stands only in the insert part; adding it to the update list would reschedule existing rows.
  co_return co_await tx.Exec(
      "INSERT INTO link_checks (link_id, checked_at, outcome, http_status, final_url, elapsed_ms, failures, "
      "last_ok_at, backlink, image, due_at) VALUES (?, ?, ?, NULLIF(?, 0), NULLIF(?, ''), ?, ?, NULLIF(?, -1), "
      "NULLIF(?, -1), NULLIF(?, ''), ?) ON DUPLICATE KEY UPDATE checked_at = VALUES(checked_at), "
      "outcome = VALUES(outcome), http_status = VALUES(http_status), final_url = VALUES(final_url), "
      "elapsed_ms = VALUES(elapsed_ms), failures = VALUES(failures), last_ok_at = VALUES(last_ok_at), "
      "backlink = VALUES(backlink), image = VALUES(image)",
      values);
}

core::Awaitable<core::Error> SetApplicantContact(sql::Tx& tx, std::int64_t linkID, const std::string& email) {
  const sql::Values values{linkID, email};
  co_return co_await tx.Exec(
      "INSERT INTO applicant_contacts (link_id, email) VALUES (?, ?) ON DUPLICATE KEY UPDATE email = VALUES(email)",
      values);
}

}  // namespace dao
