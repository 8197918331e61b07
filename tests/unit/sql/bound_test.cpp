// The pool's bound on open connections and the wait for a free one.

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <gtest/gtest.h>

#include "database.hpp"

namespace {

using sqltest::Await;
using Clock = std::chrono::steady_clock;

using sqltest::One;

// Suspends only this coroutine, so the others on the same loop keep running; a sleeping thread
// would stop them all. The timer's error goes into a variable instead of being thrown.
core::Awaitable<void> Sleep(std::chrono::milliseconds duration) {
  boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, duration);
  boost::system::error_code ignored;
  co_await timer.async_wait(boost::asio::redirect_error(boost::asio::use_awaitable, ignored));
}

class BoundTest : public sqltest::DatabaseTest {};

TEST_F(BoundTest, RequestsAtTheBoundWaitUpToTheDeadline) {
  struct Case {
    const char* name;
    std::size_t maxOpen;
    std::int64_t poolWaitMs;
    std::size_t held;         // transactions open while the request runs
    int releaseAfterMs;       // one of them ends after this long; -1: none does
    bool fails;               // the request gives up
    std::size_t waitingSeen;  // requests waiting, seen while it runs
    std::size_t openAfter;    // open connections once it has its answer
  };
  // Open leaves one idle connection, which the first held transaction takes. In the first row the
  // request therefore opens a second one, giving 2. In the last row a bound of 0 means no bound:
  // three are held and the request opens a fourth.
  const Case cases[] = {
      {"below the bound: another one opens", 2, 5000, 1, -1, false, 0, 2},
      {"at the bound: the idle one serves", 1, 5000, 0, -1, false, 0, 1},
      {"at the bound: waits for one to come back", 1, 5000, 1, 200, false, 1, 1},
      {"at the bound: the deadline is reached", 1, 300, 1, -1, true, 1, 1},
      {"no wait: fails at once", 1, 0, 1, -1, true, 0, 1},
      {"unbounded", 0, 5000, 3, -1, false, 0, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sql::Options options = options_;
    options.maxOpen = c.maxOpen;
    options.poolWaitMs = c.poolWaitMs;
    sql::Pool pool;
    ASSERT_FALSE(Await(pool.Open(options)));
    std::vector<sql::Tx> held(c.held);
    // Begun one after another before the request starts, so the pool is already at the state the
    // row describes.
    for (sql::Tx& tx : held) ASSERT_FALSE(Await(pool.Begin(tx)));

    core::Error error;
    std::size_t waitingSeen = 0;
    std::size_t openAfter = 0;
    bool answered = false;
    Clock::time_point began = Clock::now();
    Clock::time_point ended;
    std::vector<std::function<core::Awaitable<void>()>> calls;
    calls.push_back([&]() -> core::Awaitable<void> {
      One one;
      // gtest allows one capture of stdout at a time, and this one stays open while the request is
      // suspended, so the coroutines beside it must not start another.
      testing::internal::CaptureStdout();
      error = co_await pool.SelectInto("SELECT 1 AS v", {}, one);
      testing::internal::GetCapturedStdout();
      ended = Clock::now();
      // Read right after the answer, while transactions not released are still open.
      openAfter = pool.OpenCount();
      answered = true;
    });
    calls.push_back([&]() -> core::Awaitable<void> {
      // 100 ms lies before the release at 200 ms and the deadline at 300 ms, so a waiting request
      // is still counted. With no wait allowed it has already failed and the count is 0.
      co_await Sleep(std::chrono::milliseconds(100));
      waitingSeen = pool.WaitingCount();
    });
    if (c.releaseAfterMs >= 0) {
      calls.push_back([&]() -> core::Awaitable<void> {
        co_await Sleep(std::chrono::milliseconds(c.releaseAfterMs));
        EXPECT_FALSE(co_await held[0].Commit());
      });
    }
    // Returns once all calls have ended, so the locals they capture by reference outlive them.
    sqltest::RunAll(sqltest::TestLoop(), std::move(calls));

    // The calls are spawned detached, which drops exceptions; a request that ended by one would
    // show only in this flag.
    ASSERT_TRUE(answered);
    EXPECT_EQ(static_cast<bool>(error), c.fails) << error.Message();
    if (c.fails) {
      EXPECT_NE(error.Message().find("no free connection"), std::string::npos) << error.Message();
      // Only the lower limit is checked, so a slow machine does not fail the test.
      EXPECT_GE(ended - began, std::chrono::milliseconds(c.poolWaitMs));  // not before its deadline
    }
    EXPECT_EQ(waitingSeen, c.waitingSeen);
    EXPECT_EQ(openAfter, c.openAfter);
    EXPECT_EQ(pool.WaitingCount(), 0u);
    // With a release time set, held[0] has already been committed by its coroutine, so the loop
    // starts at 1.
    for (std::size_t i = c.releaseAfterMs >= 0 ? 1 : 0; i < held.size(); ++i) {
      EXPECT_FALSE(Await(held[i].Commit()));
    }
    pool.Close();
  }
}

// Loops on threads of their own share two connections: requests wait for one
// another, connections move between loops, and the bound always holds.
TEST_F(BoundTest, LoopsShareTheBound) {
  constexpr std::size_t kMaxOpen = 2;
  sql::Options options = options_;
  options.maxOpen = kMaxOpen;
  options.maxIdle = kMaxOpen;
  sql::Pool pool;
  ASSERT_FALSE(Await(pool.Open(options)));
  std::atomic<int> failures{0};
  std::atomic<std::size_t> mostOpen{0};
  // Declared after the pool and so destroyed before it, which is why the pool must be closed by
  // hand at the end.
  std::vector<std::unique_ptr<boost::asio::io_context>> loops;
  for (int i = 0; i < 4; ++i) loops.push_back(std::make_unique<boost::asio::io_context>(1));
  // Three copies run on each of four loops, ten rounds each: 120 transactions over two
  // connections.
  auto work = [&]() -> core::Awaitable<void> {
    for (int i = 0; i < 10; ++i) {
      sql::Tx tx;
      std::int64_t v = 0;
      const sql::Values one{std::int64_t{1}};  // g++ 12: no braced list inside a co_await
      // The chain stops at the first error, so nothing is queried on a transaction that did not
      // begin, and v is compared only after a good commit.
      if (co_await pool.Begin(tx) || co_await tx.QueryInt("SELECT ?", one, v) || co_await tx.Commit() || v != 1) {
        ++failures;
      }
      std::size_t open = pool.OpenCount();
      std::size_t seen = mostOpen.load();
      // Raises the shared maximum without a lock. A failed exchange reloads seen, so the loop ends
      // once another thread has stored a value at least as high.
      while (open > seen && !mostOpen.compare_exchange_weak(seen, open)) {
      }
    }
  };
  std::vector<std::thread> threads;
  for (auto& loop : loops) {
    // The loop pointer is copied into the thread, because the loop variable moves on to the next
    // element while the thread runs.
    threads.emplace_back([&, raw = loop.get()] { sqltest::RunAll(*raw, {work, work, work}); });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_LE(mostOpen.load(), kMaxOpen);
  EXPECT_LE(pool.OpenCount(), kMaxOpen);
  // All transactions are committed by now, so a difference would mean a connection that was never
  // given back.
  EXPECT_EQ(pool.OpenCount(), pool.IdleCount());
  pool.Close();  // before the loops go
  EXPECT_EQ(pool.OpenCount(), 0u);
}

// Close: a waiting request fails at once, a connection in use is closed when
// it comes back, later requests fail until the next Open.
TEST_F(BoundTest, CloseEndsWaitsAndLaterUse) {
  sql::Options options = options_;
  options.maxOpen = 1;
  sql::Pool pool;
  ASSERT_FALSE(Await(pool.Open(options)));
  sql::Tx held;
  ASSERT_FALSE(Await(pool.Begin(held)));
  core::Error waited;
  testing::internal::CaptureStdout();
  // The held transaction has the only connection, so the first coroutine must wait. After 100 ms
  // the second one sees it waiting and closes the pool under it.
  sqltest::RunAll(sqltest::TestLoop(), {[&]() -> core::Awaitable<void> {
                                          One one;
                                          waited = co_await pool.SelectInto("SELECT 1 AS v", {}, one);
                                        },
                                        [&]() -> core::Awaitable<void> {
                                          co_await Sleep(std::chrono::milliseconds(100));
                                          EXPECT_EQ(pool.WaitingCount(), 1u);
                                          pool.Close();
                                        }});
  One one;
  const core::Error later = Await(pool.SelectInto("SELECT 1 AS v", {}, one));
  testing::internal::GetCapturedStdout();
  EXPECT_NE(waited.Message().find("closed"), std::string::npos) << waited.Message();
  EXPECT_NE(later.Message().find("closed"), std::string::npos) << later.Message();
  EXPECT_EQ(pool.OpenCount(), 1u);  // the one in use
  // The commit still succeeds after Close; its connection is then closed, not kept idle, and the
  // count falls from 1 to 0.
  EXPECT_FALSE(Await(held.Commit()));
  EXPECT_EQ(pool.OpenCount(), 0u);
  EXPECT_EQ(pool.IdleCount(), 0u);
  // The same pool object can be opened again after Close, and requests work as before.
  ASSERT_FALSE(Await(pool.Open(options)));
  EXPECT_FALSE(Await(pool.SelectInto("SELECT 1 AS v", {}, one)));
  pool.Close();
}

}  // namespace
