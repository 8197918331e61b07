#pragma once

#include <chrono>

namespace server {

// Whether a database round trip succeeds within `bound`. Callers that come
// while a round trip is in flight share it, so a stalled database holds one
// waiting thread, not one per probe.
bool DatabaseReachable(std::chrono::milliseconds bound);

}  // namespace server
