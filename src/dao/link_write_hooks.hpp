#pragma once

// Statements that the opt-in features add to the friendship store's own
// write transactions, so that what they keep changes with the link or not
// at all.

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "sql/sql.hpp"

namespace dao {

// The write that the hooks run after, inside its transaction.
struct LinkWrite {
  std::int64_t linkId = 0;
  std::int64_t status = 0;  // the status written
  bool changed = false;     // the statement changed the row
  std::string_view email;   // the applicant's address, when the application carries one
};

using LinkTxHook = std::function<core::Awaitable<core::Error>(sql::Tx&, const LinkWrite&)>;

struct LinkTxHooks {
  std::vector<LinkTxHook> application;   // after an application's insert
  std::vector<LinkTxHook> statusChange;  // after the approval's update
};

// Runs `hooks` in order; the first error stops them.
core::Awaitable<core::Error> RunLinkTxHooks(const std::vector<LinkTxHook>& hooks, sql::Tx& tx, const LinkWrite& write);

}  // namespace dao
