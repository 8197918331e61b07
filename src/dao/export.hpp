#pragma once

#include <vector>

#include "core/error.hpp"
#include "dao/table.hpp"
#include "sql/sql.hpp"

namespace dao {

// Every row of each table, in no particular order.
sql::Awaitable<core::Error> AllTags(std::vector<Tag>& tags);
sql::Awaitable<core::Error> AllFriendLinks(std::vector<FriendShipLink>& links);

}  // namespace dao
