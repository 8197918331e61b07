/*
 * Lists the links with their fetch records in a single query, absent values replaced by the
 * defaults of the row.
 */
#include "dao/avatar_records.hpp"

#include "dao/init.hpp"

namespace dao {

// The size is tested in the join and not in a WHERE, so a link without such an image stays in the
// list with kept 0.
core::Awaitable<core::Error> QueryAvatarRecords(std::int64_t keptSize, std::vector<AvatarRecordRow>& rows) {
  rows.clear();
  const sql::Values values{keptSize};
  co_return co_await DB.Select(
      "SELECT f.id AS link_id, COALESCE(a.source_url, '') AS source_url, COALESCE(a.fetched_at, -1) AS fetched_at, "
      "COALESCE(a.outcome, '') AS outcome, (k.link_id IS NOT NULL) AS kept FROM friendship f "
      "LEFT JOIN avatar_fetches a ON a.link_id = f.id LEFT JOIN avatars k ON k.link_id = f.id AND k.size = ? "
      "ORDER BY f.id",
      values, rows);
}

}  // namespace dao
