#pragma once

// The coroutine vocabulary of the HTTP layer. Boost 1.74's awaitable header
// uses std::exchange without including <utility>, so it comes first.
#include <utility>

#include <boost/asio/awaitable.hpp>

namespace web {

template <class T = void>
using Awaitable = boost::asio::awaitable<T>;

}  // namespace web
