#include "core/await_callback.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>

namespace core {
namespace {

// The callback comes from another thread after the loop had nothing else to
// do: the coroutine resumes on the loop's own thread with the value, and the
// loop kept running while it waited.
TEST(AwaitCallbackTest, ResumesOnTheLoopWithTheValueFromAnotherThread) {
  boost::asio::io_context loop;
  std::thread worker;
  std::string got;
  std::thread::id resumedOn;
  boost::asio::co_spawn(
      loop,
      [&]() -> Awaitable<void> {
        got = co_await AwaitCallback<std::string>([&](std::function<void(std::string)> done) {
          worker = std::thread([done = std::move(done)] { done("answer"); });
        });
        resumedOn = std::this_thread::get_id();
      },
      boost::asio::detached);
  loop.run();
  worker.join();
  EXPECT_EQ(got, "answer");
  EXPECT_EQ(resumedOn, std::this_thread::get_id());
}

}  // namespace
}  // namespace core
