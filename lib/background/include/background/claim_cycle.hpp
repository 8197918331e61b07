#pragma once

#include <utility>  // before boost/asio/awaitable.hpp, which needs std::exchange

// Work that several servers take from one table: a unit is claimed by a
// conditional UPDATE that only one server wins, run, and its result recorded
// while the claim still holds; a server that stops lets go of its claims (or
// leaves them to expire). This is the loop that does it, on one event loop;
// what a claim, a run and a release are is the caller's.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/this_coro.hpp>

#include "background/signal.hpp"
#include "core/awaitable.hpp"
#include "core/error.hpp"

namespace background {

template <class Unit>
struct ClaimCycle {
  std::size_t concurrency = 1;  // units run at once
  // The wait before claiming again when nothing was claimed (or the claim
  // failed); a unit that ends wakes the cycle sooner.
  std::chrono::milliseconds idle{1000};
  // How long a claim keeps the other servers off a unit: a server that dies
  // lets go when it ends.
  std::chrono::milliseconds expiry{60000};
  // Claims units for up to `room` runs (it may claim more: they wait their
  // turn), each for `expiry`; the units another server won are simply not
  // among them.
  std::function<core::Awaitable<core::Error>(std::size_t room, std::chrono::milliseconds expiry,
                                             std::vector<Unit>& claimed)>
      claim;
  // Runs one claimed unit and records what came of it.
  std::function<core::Awaitable<void>(Unit unit)> run;
  // Once the cycle has stopped and no unit runs: lets go of this server's
  // claims. None: they expire.
  std::function<core::Awaitable<void>()> release;
};

namespace detail {

template <class Unit>
core::Awaitable<void> runOne(const ClaimCycle<Unit>& cycle, Unit unit, std::size_t& running, Signal& wake) {
  co_await cycle.run(std::move(unit));
  --running;
  wake.Notify();
}

}  // namespace detail

// Claims and runs until `stopping` is set (with `wake` notified, so that the
// cycle sees it at once), then waits for the units running, drops those
// claimed and not begun, and releases. `cycle`, `wake` and `stopping` must
// outlive the coroutine.
template <class Unit>
core::Awaitable<void> RunClaimCycle(const ClaimCycle<Unit>& cycle, Signal& wake, const std::atomic<bool>& stopping) {
  const auto executor = co_await boost::asio::this_coro::executor;
  std::deque<Unit> waiting;
  std::size_t running = 0;
  while (!stopping) {
    bool roomFilled = false;  // the claim found as much as there was room for: more may be due
    if (waiting.empty() && running < cycle.concurrency) {
      const std::size_t room = cycle.concurrency - running;
      std::vector<Unit> claimed;
      // A failed claim is the caller's to report; the cycle tries again later.
      const core::Error failed = co_await cycle.claim(room, cycle.expiry, claimed);
      (void)failed;
      roomFilled = claimed.size() >= room;
      for (Unit& unit : claimed) waiting.push_back(std::move(unit));
    }
    while (!waiting.empty() && running < cycle.concurrency && !stopping) {
      ++running;
      boost::asio::co_spawn(executor, detail::runOne(cycle, std::move(waiting.front()), running, wake),
                            boost::asio::detached);
      waiting.pop_front();
    }
    if (stopping) break;
    if (running < cycle.concurrency && roomFilled) continue;
    // Full: until a unit ends. Room left: until a unit ends or the idle time is up.
    co_await wake.WaitFor(running == cycle.concurrency ? std::chrono::hours(1) : cycle.idle);
  }
  while (running > 0) co_await wake.WaitFor(cycle.idle);
  if (cycle.release) co_await cycle.release();
}

}  // namespace background
