#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/error.hpp"
#include "core/fields.hpp"
#include "dao/table.hpp"
#include "sql/sql.hpp"

namespace dao {

// A link and its `link_checks` row; the row's NULLs read as the marks below.
struct LinkHealthRow {
  FriendShipLink Link;
  std::int64_t Checked = 0;    // 0: never checked
  std::int64_t CheckedAt = 0;  // UTC milliseconds
  std::string Outcome;
  std::int64_t HttpStatus = 0;  // 0: none
  std::string FinalUrl;
  std::int64_t ElapsedMs = 0;
  std::int64_t Failures = 0;
  std::int64_t LastOkAt = -1;  // -1: never ok
  std::int64_t Backlink = -1;  // -1: unknown
  std::string Image;           // empty: none

  static constexpr auto Fields() {
    return std::tuple{core::Embedded(&LinkHealthRow::Link),
                      core::Column("checked", &LinkHealthRow::Checked, "checked"),
                      core::Column("checkedAt", &LinkHealthRow::CheckedAt, "checkedAt"),
                      core::Column("outcome", &LinkHealthRow::Outcome, "outcome"),
                      core::Column("httpStatus", &LinkHealthRow::HttpStatus, "httpStatus"),
                      core::Column("finalUrl", &LinkHealthRow::FinalUrl, "finalUrl"),
                      core::Column("elapsedMs", &LinkHealthRow::ElapsedMs, "elapsedMs"),
                      core::Column("failures", &LinkHealthRow::Failures, "failures"),
                      core::Column("lastOkAt", &LinkHealthRow::LastOkAt, "lastOkAt"),
                      core::Column("backlink", &LinkHealthRow::Backlink, "backlink"),
                      core::Column("image", &LinkHealthRow::Image, "image")};
  }
};

// The SQL condition of an outcome filter of the health list; empty for an
// unknown filter. "" (no filter) is every link.
std::string_view HealthFilterCondition(std::string_view filter);

// The links with `status` (0: every status) that pass `filter` (known to
// HealthFilterCondition), newest first, `limit` after `offset`; `total` counts
// every match.
core::Awaitable<core::Error> QueryLinkHealthPage(std::int64_t status, std::string_view filter, std::int64_t offset,
                                                 std::int64_t limit, std::vector<LinkHealthRow>& rows,
                                                 std::int64_t& total);

// One link's row; `found` is false when no link has the id.
core::Awaitable<core::Error> QueryLinkHealth(std::int64_t linkID, LinkHealthRow& row, bool& found);

// "SELECT f.*, <the check's columns as LinkHealthRow reads them> " over
// `friendship f` and `link_checks c`, for a FROM of the caller's own.
std::string_view LinkHealthColumns();

}  // namespace dao
