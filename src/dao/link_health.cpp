/*
 * Reads links together with the result of their last check, as a filtered page or one by one. Both
 * queries are built from the same column list and the same left join, so a link without a check
 * row still appears, with marks in place of the NULLs. The filter becomes one of a few fixed SQL
 * conditions, and values are bound separately.
 */
#include "dao/link_health.hpp"

#include "dao/init.hpp"

namespace dao {

namespace {

// Each alias has to match a column name in LinkHealthRow's `Fields()`. The default for `backlink`
// is -1 because 0 is a real answer there: checked and not found.
constexpr std::string_view kColumns =
    "SELECT f.*, IF(c.checked_at IS NULL, 0, 1) AS checked, COALESCE(c.checked_at, 0) AS checkedAt, "
    "COALESCE(c.outcome, '') AS outcome, COALESCE(c.http_status, 0) AS httpStatus, "
    "COALESCE(c.final_url, '') AS finalUrl, COALESCE(c.elapsed_ms, 0) AS elapsedMs, "
    "COALESCE(c.failures, 0) AS failures, COALESCE(c.last_ok_at, -1) AS lastOkAt, "
    "COALESCE(c.backlink, -1) AS backlink, COALESCE(c.image, '') AS image ";

constexpr std::string_view kFrom = "FROM friendship f LEFT JOIN link_checks c ON c.link_id = f.id ";

struct countRow {
  std::int64_t Count = 0;
  static constexpr auto Fields() { return std::tuple{core::Column("n", &countRow::Count, "n")}; }
};

}  // namespace

// The text of `filter` never enters the SQL; it only selects a constant. "failing" uses the same
// condition as CountFailingLinks, so the two have to change together. An unknown backlink is NULL
// and does not match "no_backlink".
std::string_view HealthFilterCondition(std::string_view filter) {
  if (filter.empty()) return "1 = 1";
  if (filter == "failing") return "c.checked_at IS NOT NULL AND c.outcome <> 'ok'";
  if (filter == "ok") return "c.checked_at IS NOT NULL AND c.outcome = 'ok'";
  if (filter == "unchecked") return "c.checked_at IS NULL";
  if (filter == "no_backlink") return "c.checked_at IS NOT NULL AND c.backlink = 0";
  return {};
}

// Counts first, then reads the page with the same WHERE clause. An unknown filter would leave
// empty parentheses in the SQL, so callers have to test it beforehand. The two statements run
// separately, so a change between them can make `total` differ from the rows.
core::Awaitable<core::Error> QueryLinkHealthPage(std::int64_t status, std::string_view filter, std::int64_t offset,
                                                 std::int64_t limit, std::vector<LinkHealthRow>& rows,
                                                 std::int64_t& total) {
  rows.clear();
  total = 0;
  const std::string where = "WHERE (? = 0 OR f.status = ?) AND (" + std::string(HealthFilterCondition(filter)) + ") ";
  // Bound twice for the two placeholders of the status test; with 0 its first half is true for
  // every link.
  const sql::Values counted{status, status};
  std::vector<countRow> count;
  if (core::Error err = co_await DB.Select("SELECT COUNT(*) AS n " + std::string(kFrom) + where, counted, count))
    co_return err;
  if (!count.empty()) total = count.front().Count;
  // The limit is bound before the offset, the reverse of the parameter order. Limit 20 with offset
  // 40 gives matches 41 to 60.
  const sql::Values paged{status, status, limit, offset};
  co_return co_await DB.Select(
      std::string(kColumns) + std::string(kFrom) + where + "ORDER BY f.id DESC LIMIT ? OFFSET ?", paged, rows);
}

core::Awaitable<core::Error> QueryLinkHealth(std::int64_t linkID, LinkHealthRow& row, bool& found) {
  std::vector<LinkHealthRow> rows;
  const sql::Values values{linkID};
  core::Error err = co_await DB.Select(std::string(kColumns) + std::string(kFrom) + "WHERE f.id = ?", values, rows);
  found = !err && !rows.empty();
  // `row` keeps its former content when nothing was found.
  if (found) row = rows.front();
  co_return err;
}

}  // namespace dao

namespace dao {

// A caller's FROM has to use the aliases `f` and `c`, and a left join for `c` if unchecked links
// should appear.
std::string_view LinkHealthColumns() { return kColumns; }

}  // namespace dao
