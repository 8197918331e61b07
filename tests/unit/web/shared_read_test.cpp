// A read shared by the requests waiting for it: never a run that started
// before the request, one run for all that arrived during the previous one,
// each request resumed on its own loop, a failure reaching each of them.

#include <utility>  // before boost/asio/awaitable.hpp, which needs std::exchange

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <gtest/gtest.h>

#include "web/shared_read.hpp"

namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;

struct Outcome {
  int startedBefore = 0;  // runs started when the request arrived
  int run = 0;            // the run that answered it; 0: it failed
  bool onItsLoop = false;
};

// Two loops on threads of their own, and a read whose runs last `kRunTime`.
class SharedReadTest : public testing::Test {
 protected:
  static constexpr auto kRunTime = 200ms;

  SharedReadTest() {
    for (auto& loop : loops_) {
      guards_.emplace_back(loop.get_executor());
      threads_.emplace_back([&loop] { loop.run(); });
    }
  }

  ~SharedReadTest() override {
    guards_.clear();
    for (auto& thread : threads_) thread.join();
  }

  // A request on loop `index` after `delay`.
  void Request(std::size_t index, std::chrono::milliseconds delay) {
    asio::io_context& loop = loops_[index % 2];
    asio::co_spawn(loop, Ask(loop, delay), [this](std::exception_ptr, Outcome outcome) {
      std::lock_guard lock(mutex_);
      outcomes_.push_back(outcome);
      done_.notify_all();
    });
  }

  std::vector<Outcome> AwaitOutcomes(std::size_t count) {
    std::unique_lock lock(mutex_);
    done_.wait_for(lock, 10s, [&] { return outcomes_.size() >= count; });
    return outcomes_;
  }

  std::atomic<int> started_{0};
  std::atomic<int> failingRun_{0};

 private:
  asio::awaitable<int> Produce() {
    const int run = ++started_;
    asio::steady_timer timer(co_await asio::this_coro::executor, kRunTime);
    co_await timer.async_wait(asio::use_awaitable);
    if (run == failingRun_) throw std::runtime_error("the read failed");
    co_return run;
  }

  asio::awaitable<Outcome> Ask(asio::io_context& loop, std::chrono::milliseconds delay) {
    asio::steady_timer timer(loop, delay);
    co_await timer.async_wait(asio::use_awaitable);
    Outcome outcome;
    outcome.startedBefore = started_;
    try {
      outcome.run = *co_await read_.Get();
    } catch (const std::runtime_error&) {
      outcome.run = 0;
    }
    outcome.onItsLoop = loop.get_executor().running_in_this_thread();
    co_return outcome;
  }

  web::SharedRead<int> read_{[this] { return Produce(); }};
  asio::io_context loops_[2];
  std::vector<asio::executor_work_guard<asio::io_context::executor_type>> guards_;
  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable done_;
  std::vector<Outcome> outcomes_;
};

TEST_F(SharedReadTest, RequestsArrivingDuringARunShareTheNextAndNoneGetsAnOlderRun) {
  Request(0, 0ms);
  constexpr std::size_t kLater = 20;
  for (std::size_t i = 1; i <= kLater; ++i) Request(i, 50ms);
  const std::vector<Outcome> outcomes = AwaitOutcomes(kLater + 1);
  ASSERT_EQ(outcomes.size(), kLater + 1);
  EXPECT_EQ(started_, 2);
  for (const Outcome& outcome : outcomes) {
    EXPECT_GT(outcome.run, outcome.startedBefore);
    EXPECT_TRUE(outcome.onItsLoop);
  }
}

TEST_F(SharedReadTest, AFailedRunFailsEachRequestItServesAndTheNextRunServesAgain) {
  failingRun_ = 2;
  Request(0, 0ms);
  constexpr std::size_t kDuring = 6;
  for (std::size_t i = 1; i <= kDuring; ++i) Request(i, 50ms);
  std::vector<Outcome> outcomes = AwaitOutcomes(kDuring + 1);
  ASSERT_EQ(outcomes.size(), kDuring + 1);
  std::size_t failed = 0;
  for (const Outcome& outcome : outcomes) failed += outcome.run == 0 ? 1 : 0;
  EXPECT_EQ(failed, kDuring);
  Request(1, 0ms);
  outcomes = AwaitOutcomes(kDuring + 2);
  ASSERT_EQ(outcomes.size(), kDuring + 2);
  EXPECT_EQ(outcomes.back().run, 3);
}

}  // namespace
