#pragma once

#include <chrono>

#include <utility>  // before Asio's awaitable, which uses std::exchange
#include <boost/asio/awaitable.hpp>

namespace server {

// Whether a database round trip succeeds within `bound`. The round trip goes
// on after the bound when the database is slow, on the caller's loop, and
// ends by the pool's own time-outs.
boost::asio::awaitable<bool> DatabaseReachable(std::chrono::milliseconds bound);

}  // namespace server
