#pragma once

#include "core/error.hpp"
#include "sql/sql.hpp"

namespace dao {

// One cheap round trip to the database through the pool.
core::Awaitable<core::Error> PingDatabase();

}  // namespace dao
