#pragma once

// One request's worth of statements for each measured endpoint, sent on a
// pool of its own (one connection per thread).

#include <cstdint>
#include <functional>
#include <string_view>

#include "core/error.hpp"
#include "sql/sql.hpp"

namespace dblimit {

// Ids that the approval cycles through (seeded links).
struct IdRange {
  std::int64_t first = 1;
  std::int64_t last = 1;
};

// A coroutine on the pool. `sequence` counts the calls of one thread; the
// approval picks its id from it.
using Operation = std::function<core::Awaitable<core::Error>(sql::Pool& pool, std::uint64_t sequence)>;

// The operation named `name` (tag_list, tag_add, friend_list, application,
// approval); an empty function for an unknown name.
Operation OperationNamed(std::string_view name, IdRange ids);

}  // namespace dblimit
