#pragma once

#include <atomic>
#include <functional>
#include <list>

#include <boost/asio/io_context.hpp>

#include "web/connection_count.hpp"
#include "web/shedding.hpp"
#include "web/summary_timer.hpp"

namespace web {

// One event loop: its io_context, the thread that runs it (owned by Loops)
// and what must end when the server stops. `stopping` and the stop hooks
// are touched on the loop's own thread only; the counters are read by the
// thread that runs the stop.
struct Loop {
  // What a stop does to one member of the loop: with `force` false, stop
  // accepting and close the connections that wait for a request; with
  // `force` true, close everything.
  using StopHook = std::function<void(bool force)>;

  // A hook registered for the life of its owner.
  class Registration {
   public:
    Registration(Loop& loop, StopHook hook) : loop_(loop), it_(loop.hooks.insert(loop.hooks.end(), std::move(hook))) {}
    ~Registration() { loop_.hooks.erase(it_); }
    Registration(const Registration&) = delete;
    Registration& operator=(const Registration&) = delete;

   private:
    Loop& loop_;
    std::list<StopHook>::iterator it_;
  };

  boost::asio::io_context io{1};
  bool stopping = false;
  bool forced = false;  // a stop with `force` has run: everything closes
  std::list<StopHook> hooks;
  // The loop's connections that may be closed when descriptors run short.
  SheddingQueue shedding;
  // Writes the log lines held back for their pace, once due.
  SummaryTimer summaries{io};

  // The loop's open connections; requests being read or answered, and
  // requests answered since the stop began, of the listeners that close at
  // the stop.
  alignas(64) ConnectionCount connections;
  // Connections another loop accepted and handed to this one, not yet begun.
  std::atomic<long> arriving{0};
  std::atomic<long> inFlight{0};
  // Of those, answers being written (touched on the loop's thread only):
  // they allocate nothing more, so the allocator's free memory may be
  // returned while they go on.
  long answersWriting = 0;
  std::atomic<long> finishedWhileStopping{0};

  // Runs on the loop's thread: marks the loop stopping and tells every member.
  void Stop(bool force) {
    stopping = true;
    forced = forced || force;
    // A hook may close a connection whose coroutine then ends later, never
    // inside this call, so the list does not change under the loop.
    for (const StopHook& hook : hooks) hook(force);
    if (force) summaries.Stop();
  }
};

}  // namespace web
