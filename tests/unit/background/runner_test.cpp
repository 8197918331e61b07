/*
 * Checks that background::Runner moves work to a worker thread and back to its loop, that Join
 * waits for spawned coroutines, and that a Signal remembers an early notification. The coroutines
 * take references to locals of the tests, so each test joins the runner before those locals go
 * away.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "background/runner.hpp"
#include "background/signal.hpp"

namespace {

using namespace std::chrono_literals;

using Seen = std::promise<std::pair<std::thread::id, std::thread::id>>;

core::Awaitable<void> workOnAWorker(background::Runner& runner, Seen& seen) {
  const std::thread::id loop = std::this_thread::get_id();
  const std::thread::id worker = co_await runner.OnWorker([] { return std::this_thread::get_id(); });
  // The lambda ran on the worker, but the coroutine must continue on the thread it started on.
  EXPECT_EQ(std::this_thread::get_id(), loop);
  seen.set_value({loop, worker});
}

core::Awaitable<void> waitThenMark(background::Signal& wake, std::atomic<bool>& ended) {
  // An hour is far longer than a test may take, so in practice only a notification gets past this
  // line.
  co_await wake.WaitFor(1h);
  ended = true;
}

TEST(Runner, WorkOnAWorkerResumesOnTheLoop) {
  background::Runner runner(2);
  runner.Start();
  Seen seen;
  runner.Spawn(workOnAWorker(runner, seen));
  // Blocks the test thread until the coroutine has set both thread ids.
  const auto [loop, worker] = seen.get_future().get();
  EXPECT_NE(loop, worker);
  runner.Join();
}

TEST(Runner, JoinWaitsForWhatWasSpawned) {
  background::Runner runner;
  runner.Start();
  background::Signal wake(runner.Loop());
  std::atomic<bool> ended = false;
  runner.Spawn(waitThenMark(wake, ended));
  wake.Notify();
  runner.Join();
  EXPECT_TRUE(ended);
}

TEST(Signal, ANotifyBeforeTheWaitIsNotLost) {
  background::Runner runner;
  background::Signal wake(runner.Loop());
  std::atomic<bool> ended = false;
  // Neither the coroutine nor the loop is running yet, so the signal has to store this. If it were
  // lost, Join would wait out the full hour.
  wake.Notify();
  runner.Spawn(waitThenMark(wake, ended));
  runner.Start();
  runner.Join();
  EXPECT_TRUE(ended);
}

}  // namespace
