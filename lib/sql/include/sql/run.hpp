#pragma once

// Running a database coroutine to completion from plain code.
//
// RunSync is the blocking form, for tools, benchmarks and start-up: the call
// runs on a private loop of the calling thread, and its connections wait for
// the server with poll() instead of being registered on any loop, so they may
// be used afterwards from any loop or thread. RunOn runs a call on a given
// loop (not running elsewhere) until that loop has no work left; connections
// used there are registered on it.

#include <utility>  // before boost/asio/awaitable.hpp, which needs std::exchange

#include <exception>
#include <memory>
#include <optional>

#include "core/awaitable.hpp"
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

namespace sql {

template <class T>
T RunOn(boost::asio::io_context& loop, core::Awaitable<T> call) {
  std::optional<T> result;
  std::exception_ptr failure;
  boost::asio::co_spawn(loop, std::move(call), [&](std::exception_ptr error, T value) {
    failure = error;
    if (!error) result.emplace(std::move(value));
  });
  loop.restart();
  loop.run();
  if (failure) std::rethrow_exception(failure);
  return std::move(*result);
}

inline void RunOn(boost::asio::io_context& loop, core::Awaitable<void> call) {
  std::exception_ptr failure;
  boost::asio::co_spawn(loop, std::move(call), [&](std::exception_ptr error) { failure = error; });
  loop.restart();
  loop.run();
  if (failure) std::rethrow_exception(failure);
}

namespace detail {

// The calling thread's private loop for the blocking form, marked as such
// while the scope lives (a fresh one when RunSync is called from inside
// RunSync).
class BlockingScope {
 public:
  BlockingScope();
  ~BlockingScope();
  BlockingScope(const BlockingScope&) = delete;
  BlockingScope& operator=(const BlockingScope&) = delete;

  boost::asio::io_context& Loop() { return *loop_; }

 private:
  std::unique_ptr<boost::asio::io_context> nested_;
  boost::asio::io_context* loop_;
};

// True when `context` is a blocking-form loop of the calling thread.
bool IsBlocking(const boost::asio::execution_context& context);

// The innermost blocking-form loop running on this thread, or null.
boost::asio::io_context* CurrentBlockingLoop();

}  // namespace detail

template <class T>
T RunSync(core::Awaitable<T> call) {
  detail::BlockingScope scope;
  return RunOn(scope.Loop(), std::move(call));
}

}  // namespace sql
