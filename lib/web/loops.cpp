/*
 * Runs one thread per loop and brings them down in two steps: a plain stop that lets requests
 * finish, then a forced one. Both are posted to the loops' own threads, while the waiting thread
 * polls counters summed over the loops. ServeUntilStopped drives this from signals and Stop from a
 * call; Join forces the end, releases the work guards and joins the threads.
 */
#include "web/loops.hpp"

#include <sched.h>
#include <signal.h>
#include <sys/resource.h>

#include <cstdlib>
#include <exception>
#include <future>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>

#include "logging/logging.hpp"
#include "logging/writer.hpp"
#include "web/loop.hpp"
#include "web/memory_release.hpp"

namespace web {

namespace asio = boost::asio;
using Clock = std::chrono::steady_clock;

namespace {

// A drain that has ended is noticed at most about this much later.
constexpr auto kPollStep = std::chrono::milliseconds(20);

// Counts the affinity mask, not the machine: a process pinned to 2 of 16 cores gets 2. A failed
// call gives 1.
std::size_t CoresAllowed() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  const int count = CPU_COUNT(&set);
  return count > 0 ? static_cast<std::size_t>(count) : 1;
}

sigset_t StopSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  return set;
}

bool IgnoredAtStart(int signal) {
  // With a null new action, sigaction only reads the current one.
  struct sigaction current {};
  return ::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

// An exception thrown by a handler leaves run() without stopping the io_context, so calling run()
// again carries on with the remaining handlers. A normal return means the work has run out.
void RunLoop(Loop& loop) {
  for (;;) {
    try {
      loop.io.run();
      return;
    } catch (const std::exception& e) {
      logging::Printf("web: loop: {}", e.what());
    } catch (...) {
      logging::Print("web: loop: unknown failure");
    }
  }
}

}  // namespace

std::size_t LoopCount(std::optional<std::size_t> asked) { return asked ? *asked : CoresAllowed(); }

void RaiseDescriptorLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
  limit.rlim_cur = limit.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &limit);
}

Loops::Loops(std::size_t count) {
  if (count == 0) count = 1;
  MapLargeBlocksApart();
  loops_.reserve(count);
  threads_.reserve(count);
  for (std::size_t i = 0; i < count; ++i) loops_.push_back(std::make_unique<Loop>());
  for (auto& loop : loops_) {
    // Without the guard, run() would return at once on a loop that has no work yet.
    guards_.push_back(asio::make_work_guard(loop->io));
    threads_.emplace_back([&loop = *loop] { RunLoop(loop); });
  }
}

Loops::~Loops() { Join(); }

void Loops::Join() {
  if (joined_) return;
  joined_ = true;
  // When a stop has already been asked for, its drain is not waited for a second time; the forced
  // stop follows directly.
  if (!stopped_) Stop(std::chrono::seconds(10));
  TellLoops(true);
  // Each loop ends once its last connection and listener have ended and the
  // work they posted (the access log's last lines) has run.
  guards_.clear();
  for (std::thread& thread : threads_) thread.join();
}

void Loops::TellLoops(bool force) {
  stopped_ = true;
  for (auto& loop : loops_) {
    // The counter rises only after loop.Stop has returned, so a full count means that every loop
    // has handled a stop.
    asio::post(loop->io, [this, &loop = *loop, force] {
      loop.Stop(force);
      loopsStopped_.fetch_add(1);
    });
  }
}

// Zero connections alone would not do: a loop yet to run its stop may still accept one. A later
// forced stop counts again, taking 4 loops to 8, hence the >=.
bool Loops::Drained() const { return loopsStopped_.load() >= loops_.size() && ConnectionsDraining() == 0; }

long Loops::ConnectionsDraining() const {
  long sum = 0;
  for (const auto& loop : loops_) sum += loop->connections.Of(ListenerClosing::kAtStop);
  return sum;
}

long Loops::ConnectionsOpen() const {
  long sum = 0;
  for (const auto& loop : loops_) sum += loop->connections.All();
  return sum;
}

long Loops::InFlight() const {
  long sum = 0;
  for (const auto& loop : loops_) sum += loop->inFlight.load(std::memory_order_relaxed);
  return sum;
}

long Loops::FinishedWhileStopping() const {
  long sum = 0;
  for (const auto& loop : loops_) sum += loop->finishedWhileStopping.load(std::memory_order_relaxed);
  return sum;
}

void Loops::RunOnEach(const std::function<void()>& step) {
  for (auto& loop : loops_) {
    std::promise<void> done;
    // The references captured here stay valid because the wait below outlasts the handler. Called
    // from a loop's own thread, this would wait for itself forever.
    asio::post(loop->io, [&] {
      step();
      done.set_value();
    });
    done.get_future().wait();
  }
}

bool Loops::Stop(std::chrono::milliseconds cap) {
  TellLoops(false);
  const auto deadline = Clock::now() + cap;
  while (!Drained() && Clock::now() < deadline) std::this_thread::sleep_for(kPollStep);
  return InFlight() == 0;
}

void HoldStopSignals() {
  const sigset_t set = StopSignals();
  ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

int Loops::ServeUntilStopped(std::chrono::milliseconds cap) {
  asio::io_context control(1);
  asio::signal_set signals(control, SIGTERM);
  // An ignored SIGINT must be recognised before it is added, since adding it replaces the ignoring
  // action.
  if (!IgnoredAtStart(SIGINT)) signals.add(SIGINT);
  // A signal held since start-up is delivered here, to the handler just set.
  const sigset_t held = StopSignals();
  ::pthread_sigmask(SIG_UNBLOCK, &held, nullptr);
  int received = 0;
  std::function<void(const boost::system::error_code&, int)> onSignal = [&](const boost::system::error_code& ec, int) {
    if (ec) return;
    ++received;
    // One wait delivers one signal, so it is armed again to let a second one be counted.
    signals.async_wait(onSignal);
  };
  signals.async_wait(onSignal);
  logging::AllowDropping(true);  // serving: a slow reader of the log costs lines, never a stalled loop
  while (received == 0) control.run_one();

  if (onStop_) onStop_();
  TellLoops(false);
  // Running the control context instead of sleeping lets a second signal end the wait early.
  const auto deadline = Clock::now() + cap;
  while (received < 2 && !Drained() && Clock::now() < deadline) control.run_for(kPollStep);

  const long cutOff = InFlight();
  const long finished = FinishedWhileStopping();
  logging::AllowDropping(false);
  if (received < 2 && cutOff == 0) {
    logging::Printf("Shutting down: {} requests finished", finished);
    // A connection still closing (reading what its peer sends after the
    // answer) ends now.
    TellLoops(true);
    return 0;
  }
  logging::Printf("Shutting down: {} requests finished, {} cut off by {}", finished, cutOff,
                  received >= 2 ? "a second signal" : fmt::format("the {} s limit", cap.count() / 1000.0));
  // _Exit flushes nothing and runs no destructors, so the log is drained first; the loops'
  // threads, perhaps still busy with requests, are not joined.
  logging::DrainBeforeExit();
  std::_Exit(1);
}

}  // namespace web
