#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

namespace web {

struct Loop;

// The most loops a process may ask for.
inline constexpr std::size_t kMaxLoops = 1024;

// How many loops to run: `asked` when given, else the number of cores this
// process may run on.
std::size_t LoopCount(std::optional<std::size_t> asked);

// Raises the soft limit on open descriptors to the hard one: every
// connection held takes one.
void RaiseDescriptorLimit();

// Holds SIGTERM and SIGINT pending on the calling thread and on every thread
// it starts later, until Loops::ServeUntilStopped takes them: a stop asked
// for during start-up is then a graceful stop, not the default action's
// instant end. Call it first thing in main.
void HoldStopSignals();

// The event loops every listener of the process shares, each on a thread of
// its own, running from construction on. A connection lives on the loop
// that accepted it. Engines that listen on these loops must outlive them.
class Loops {
 public:
  explicit Loops(std::size_t count);
  // Stops what still runs (as Stop with a 10 s limit, then closing the
  // rest) and joins the threads.
  ~Loops();
  Loops(const Loops&) = delete;
  Loops& operator=(const Loops&) = delete;

  std::size_t Count() const { return loops_.size(); }
  Loop& At(std::size_t index) { return *loops_[index]; }

  // Serves until SIGTERM or SIGINT (SIGINT only when it was not ignored at
  // start, as for a background job of a shell), then stops as Stop does
  // (listeners opened with kAfterDrain close once the drain has ended) and
  // writes one line on standard error through the log ("Shutting down: N
  // requests finished"). Returns 0 when every request in flight finished;
  // the loops still run then, idle, until the destructor. When `cap` ran out
  // with requests unfinished, or a second signal came, the line says how
  // many were cut off and the process ends at once with status 1.
  int ServeUntilStopped(std::chrono::milliseconds cap = std::chrono::seconds(10));

  // Stops every loop: no listener accepts any more, connections waiting for
  // a request close, requests in flight finish and are answered with
  // "Connection: close". Waits up to `cap` until every connection has
  // closed; true when no request was left unfinished. Listeners opened with
  // ListenerClosing::kAfterDrain serve on meanwhile and are not waited for;
  // they close with the destructor or Join (ServeUntilStopped closes them
  // once the drain has ended).
  bool Stop(std::chrono::milliseconds cap);

  // Called once, on the thread of ServeUntilStopped, when the stop begins
  // (before any listener stops accepting): for telling others the process
  // is going away.
  void OnStop(std::function<void()> step) { onStop_ = std::move(step); }

  // Ends the loops as the destructor does and joins their threads, but keeps
  // them: what is registered on them (a pool's connections) can then be
  // closed from this thread before they are destroyed.
  void Join();

  // Runs `step` on every loop's own thread, one loop after the other, and
  // returns when all have run it: for closing what lives on the loops (such
  // as connections a pool keeps per loop) after the stop, before the loops end.
  void RunOnEach(const std::function<void()>& step);

  // Requests read or being answered, and answered since the stop began, summed over the loops.
  long InFlight() const;
  // Client connections open on every listener, summed over the loops.
  long ConnectionsOpen() const;
  long FinishedWhileStopping() const;

 private:
  void TellLoops(bool force);
  // Client connections open on the listeners that close at the stop.
  long ConnectionsDraining() const;
  // Every loop has run the stop, and no connection of a listener that
  // closed at the stop is left.
  bool Drained() const;

  std::vector<std::unique_ptr<Loop>> loops_;
  std::vector<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> guards_;
  std::vector<std::thread> threads_;
  std::function<void()> onStop_;
  bool stopped_ = false;
  bool joined_ = false;
  std::atomic<std::size_t> loopsStopped_{0};
};

}  // namespace web
