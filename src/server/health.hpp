#pragma once

#include <chrono>

#include "core/awaitable.hpp"

namespace server {

// Whether a database round trip succeeds within `bound`. The round trip goes
// on after the bound when the database is slow, on the caller's loop, and
// ends by the pool's own time-outs.
core::Awaitable<bool> DatabaseReachable(std::chrono::milliseconds bound);

}  // namespace server
