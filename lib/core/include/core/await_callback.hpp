#pragma once

// Awaiting work that reports through a callback on another thread: the
// coroutine is suspended (its loop free for other work) and resumed on its
// own executor with the value, so nothing on the loop waits for the result.

#include "core/awaitable.hpp"

#include <memory>

#include <boost/asio/async_result.hpp>
#include <boost/asio/execution/outstanding_work.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/prefer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace core {

// Calls `start(done)` at once and resumes with what `done` is given. `start`
// must see to it that `done` is called exactly once, from any thread; the
// loop is kept running until then.
template <class T, class Start>
Awaitable<T> AwaitCallback(Start start) {
  const auto executor = co_await boost::asio::this_coro::executor;
  co_return co_await boost::asio::async_initiate<const boost::asio::use_awaitable_t<>&, void(T)>(
      [&start, executor](auto handler) {
        auto kept = std::make_shared<decltype(handler)>(std::move(handler));
        auto working = boost::asio::prefer(executor, boost::asio::execution::outstanding_work.tracked);
        start([kept, working](T value) {
          boost::asio::post(working, [kept, value = std::move(value)]() mutable { (*kept)(std::move(value)); });
        });
      },
      boost::asio::use_awaitable);
}

}  // namespace core
