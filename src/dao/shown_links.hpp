#pragma once

#include <vector>

#include "core/error.hpp"
#include "dao/link_group_rows.hpp"
#include "sql/sql.hpp"

namespace dao {

// The groups with `shown` = 1, by position then id.
core::Awaitable<core::Error> QueryShownLinkGroups(std::vector<LinkGroup>& groups);

// The shown links (status 2) that no hidden group holds, each with its
// place, by position then id (the ungrouped ones at position 0).
core::Awaitable<core::Error> QueryShownPlacedLinks(std::vector<PlacedLink>& links);

}  // namespace dao
