#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "sql/sql.hpp"
#include "dao/link_write_hooks.hpp"
#include "dao/table.hpp"

namespace dao {

// Every link whose status equals `status`, in the server's order.
core::Awaitable<core::Error> QueryAllFriendLinkByStatus(std::int64_t status, std::vector<FriendShipLink>& fl);
// The same links by the same statement, each handed to `each` as it is read
// (the link is valid during the call only).
core::Awaitable<core::Error> EachFriendLinkByStatus(std::int64_t status,
                                                    std::function<void(const FriendShipLink&)> each);

// The outcome of looking a link up: found (with its stored fields), not
// found, or a failed lookup (err present).
struct FriendLinkLookup {
  std::optional<FriendShipLink> link;
  bool found = false;
  core::Error err;
};
core::Awaitable<FriendLinkLookup> HasFriendLinkByID(std::int64_t fid);

// With `hooks`, their statements run in the same transaction after the UPDATE.
core::Awaitable<core::Error> UpdateFriendStatusByID(std::int64_t fid, std::int64_t status,
                                                    const std::vector<LinkTxHook>* hooks = nullptr);

// The number of links whose status equals `status`.
core::Awaitable<core::Error> CountFriendLinksWithStatus(std::int64_t status, std::int64_t& count);

// Every link whose siteLink equals one of `siteLinks` under the table's
// collation (letter case and trailing blanks aside), with its id and siteLink
// only. `siteLinks` holds 1 to 8 values.
core::Awaitable<core::Error> QueryFriendLinksBySiteLinks(const std::vector<std::string>& siteLinks,
                                                         std::vector<FriendShipLink>& fl);

// Inserts `fs` (ID 0); on success fs.ID holds the new id. With `hooks`,
// their statements run in the same transaction after the insert, told the
// applicant's `email`.
core::Awaitable<core::Error> AddFriendship(FriendShipLink& fs, std::string_view email = {},
                                           const std::vector<LinkTxHook>* hooks = nullptr);

// NoRecordError when no link has the id.
core::Awaitable<core::Error> DeleteFriendshipByID(std::int64_t fid);

}  // namespace dao
