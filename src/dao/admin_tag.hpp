#pragma once

#include <cstdint>
#include <string>

#include "core/error.hpp"
#include "sql/sql.hpp"

namespace dao {

// Each in one transaction; NoRecordError when no tag has the id (looked up in
// the same transaction).
core::Awaitable<core::Error> DeleteTagByID(std::int64_t id);
core::Awaitable<core::Error> RenameTagByID(std::int64_t id, const std::string& name);

}  // namespace dao
