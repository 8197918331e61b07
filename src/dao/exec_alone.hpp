#pragma once

#include <cstdint>
#include <source_location>
#include <string>

#include "core/error.hpp"
#include "sql/sql.hpp"

namespace dao {

// Runs `statement` in a transaction of its own; `result` holds what it did
// once that is committed. A failure is reported at `where`.
core::Awaitable<core::Error> ExecAlone(std::string statement, sql::Values values, sql::ExecResult* result = nullptr,
                                       std::source_location where = std::source_location::current());

// The same, `affected` its changed rows (0 when it failed).
core::Awaitable<core::Error> ExecAlone(std::string statement, sql::Values values, std::uint64_t& affected,
                                       std::source_location where = std::source_location::current());

}  // namespace dao
