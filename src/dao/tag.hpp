#pragma once

#include <string>
#include <vector>

#include "core/error.hpp"
#include "sql/sql.hpp"
#include "dao/table.hpp"

namespace dao {

// Every tag, in ascending creation time.
core::Awaitable<core::Error> QueryAllTagsOrderByTime(std::vector<Tag>& resp);

// Adds a tag stamped with the current local time.
core::Awaitable<core::Error> AddTag(const std::string& name);

}  // namespace dao
