#pragma once

#include <cstdint>
#include <vector>

#include "core/error.hpp"
#include "sql/sql.hpp"
#include "dao/table.hpp"

namespace dao {

// How many links have one status: one row of the grouped count.
struct FriendStatusCount {
  std::int64_t Status = 0;
  std::int64_t Count = 0;

  static constexpr auto Fields() {
    return std::tuple{core::Column("status", &FriendStatusCount::Status, "status"),
                      core::Column("count", &FriendStatusCount::Count, "count")};
  }
};

// One row per status present, from a single grouped query.
core::Awaitable<core::Error> CountFriendLinksByStatus(std::vector<FriendStatusCount>& counts);

// The links with `status` (0: every status), newest first (id descending),
// `limit` of them after skipping `offset`.
core::Awaitable<core::Error> QueryFriendLinkPage(std::int64_t status, std::int64_t offset, std::int64_t limit,
                                                 std::vector<FriendShipLink>& fl);

// Sets the four fields of link `fs.ID` in one transaction; NoRecordError when
// no link has the id (looked up in the same transaction).
core::Awaitable<core::Error> UpdateFriendLinkByID(const FriendShipLink& fs);

}  // namespace dao
