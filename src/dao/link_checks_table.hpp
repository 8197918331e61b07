#pragma once

#include "core/error.hpp"
#include "sql/sql.hpp"

namespace dao {

// Whether the database holds the `link_checks` table: an error when it could
// not be asked, else `present` says.
core::Awaitable<core::Error> HasLinkChecksTable(bool& present);

// Start-up with "[links]" on: ends the process (status 2) with a line naming
// the table when the database answered that it has no `link_checks`; an
// unreachable database is left to the checker, which logs and retries.
void RequireLinkChecksTable();

}  // namespace dao
