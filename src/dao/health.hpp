#pragma once

#include "core/error.hpp"

namespace dao {

// One cheap round trip to the database through the pool.
core::Error PingDatabase();

}  // namespace dao
