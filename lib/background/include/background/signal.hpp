#pragma once

#include <utility>  // before boost/asio/awaitable.hpp, which needs std::exchange

#include <chrono>

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>

#include "core/awaitable.hpp"

namespace background {

// A wake-up for a coroutine on one loop: it waits up to a time, or until
// Notify is called from any thread. A Notify while nobody waits makes the
// next wait return at once.
class Signal {
 public:
  explicit Signal(boost::asio::io_context& loop) : loop_(loop), timer_(loop) {}

  // On the loop.
  core::Awaitable<void> WaitFor(std::chrono::steady_clock::duration longest);
  // From any thread.
  void Notify();

 private:
  boost::asio::io_context& loop_;
  boost::asio::steady_timer timer_;
  bool notified_ = false;  // on the loop's thread only
};

}  // namespace background
