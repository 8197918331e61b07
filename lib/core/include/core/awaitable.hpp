#pragma once

// The one name for a coroutine's result across the project. Boost 1.74's
// awaitable header uses std::exchange without including <utility>, so it
// comes first.
#include <utility>

#include <boost/asio/awaitable.hpp>

namespace core {

template <class T = void>
using Awaitable = boost::asio::awaitable<T>;

}  // namespace core
