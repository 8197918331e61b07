#pragma once

#include <cstdint>
#include <string_view>

#include "core/error.hpp"
#include "sql/sql.hpp"

namespace dao {

// Runs one statement in a transaction of its own; `affected` its changed rows.
core::Awaitable<core::Error> ExecAlone(std::string_view statement, const sql::Values& values, std::uint64_t& affected);

}  // namespace dao
