/*
 * Drives background::RunClaimCycle with a small supply of numbered units and checks its limit on
 * concurrent runs and its way of stopping. The cycle calls the fixture's claim, run and release on
 * the runner's loop, while the test thread watches counters and sets flags. To stop, a test sets
 * the stopping flag, then notifies the wake signal, then joins the runner; the list of finished
 * units is read after that join.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <vector>

#include "background/claim_cycle.hpp"
#include "background/runner.hpp"

namespace {

using namespace std::chrono_literals;

// Units 1..total to be claimed, each run held until the test lets it end;
// everything happens on the runner's loop.
struct fixture {
  explicit fixture(int total) : wake(runner.Loop()), ends(runner.Loop()) {
    for (int i = 1; i <= total; ++i) due.push_back(i);
    cycle.idle = 20ms;
    cycle.claim = [this](std::size_t room, std::chrono::milliseconds, std::vector<int>& out) {
      return claim(room, out);
    };
    cycle.run = [this](int unit) { return run(unit); };
    cycle.release = [this] { return release(); };
  }

  core::Awaitable<core::Error> claim(std::size_t room, std::vector<int>& out) {
    ++claims;
    // Takes up to room + extra units: with room for one and extra at 4, a single claim hands over
    // five.
    while (!due.empty() && out.size() < room + extra) {
      out.push_back(due.front());
      due.erase(due.begin());
    }
    co_return core::Error{};
  }
  core::Awaitable<void> run(int unit) {
    ++running;
    // Recorded after the count goes up and before the wait, so the peak includes this run. The run
    // then polls letGo every 5 ms, or sooner if ends is notified.
    most = std::max(most.load(), running.load());
    while (!letGo) co_await ends.WaitFor(5ms);
    --running;
    done.push_back(unit);
  }
  core::Awaitable<void> release() {
    // Stays at -1 if release is never called, so a 0 proves both that it was called and that no
    // run was active then.
    releasedWhileRunning = running.load();
    released = true;
    co_return;
  }

  // Declared before the signals because they are built from its loop, and members are initialised
  // in the order of declaration.
  background::Runner runner;
  background::Signal wake;
  background::Signal ends;
  background::ClaimCycle<int> cycle;
  std::vector<int> due;
  std::size_t extra = 0;  // claimed beyond the room
  std::atomic<int> claims = 0, running = 0, most = 0, releasedWhileRunning = -1;
  std::atomic<bool> letGo = false, released = false, stopping = false;
  std::vector<int> done;
};

// The limit of ten seconds turns a condition that never comes true into a failure instead of an
// endless wait.
void waitUntil(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!condition() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
  ASSERT_TRUE(condition());
}

TEST(ClaimCycle, RunsAtMostItsConcurrencyAndEveryClaimedUnit) {
  fixture f(10);
  f.cycle.concurrency = 3;
  f.runner.Spawn(background::RunClaimCycle(f.cycle, f.wake, f.stopping));
  f.runner.Start();
  // The runs are held until three are active at once. If they could end earlier, the peak of
  // exactly 3 checked below would depend on timing.
  waitUntil([&] { return f.running == 3; });
  f.letGo = true;
  waitUntil([&] { return f.claims > 0 && f.due.empty() && f.running == 0; });
  f.stopping = true;
  f.wake.Notify();
  f.runner.Join();
  EXPECT_EQ(f.most, 3);
  EXPECT_EQ(f.done.size(), 10u);
  EXPECT_TRUE(f.released);
}

TEST(ClaimCycle, StopWaitsForTheRunsThenReleasesAndDropsUnitsNotBegun) {
  fixture f(10);
  f.cycle.concurrency = 1;
  // The first claim takes units 1 to 5: one runs and four wait their turn.
  f.extra = 4;  // a round's worth claimed at once, run one at a time
  f.runner.Spawn(background::RunClaimCycle(f.cycle, f.wake, f.stopping));
  f.runner.Start();
  waitUntil([&] { return f.running == 1; });
  // Stopping is set before the held run is let go. The other way round, unit 1 could end and unit
  // 2 begin before the stop was seen, and done would no longer be just 1.
  f.stopping = true;
  f.wake.Notify();
  f.letGo = true;
  f.runner.Join();
  EXPECT_EQ(f.done, std::vector<int>{1});
  EXPECT_EQ(f.releasedWhileRunning, 0);
  EXPECT_EQ(f.claims, 1);
}

}  // namespace
