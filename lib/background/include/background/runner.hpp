#pragma once

// Work that no request waits for: one event loop on a thread of its own,
// where such work runs as coroutines (awaiting the database and the network
// as the request loops do), and a few worker threads for CPU work, awaited
// from the loop.

#include <utility>  // before boost/asio/awaitable.hpp, which needs std::exchange

#include <cstddef>
#include <optional>
#include <thread>
#include <type_traits>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>

#include "core/await_callback.hpp"
#include "core/awaitable.hpp"

namespace background {

class Runner {
 public:
  // `workers`: the threads for CPU work.
  explicit Runner(std::size_t workers = 2);
  ~Runner();  // joins
  Runner(const Runner&) = delete;
  Runner& operator=(const Runner&) = delete;

  // Starts the loop's thread; the loop runs until Join.
  void Start();
  // Runs `work` on the loop. From any thread, before Join.
  void Spawn(core::Awaitable<void> work);
  // Waits until everything spawned has ended, then ends the loop's thread
  // and the workers. The coroutines are told to end by their owners first.
  void Join();

  boost::asio::io_context& Loop() { return loop_; }

  // Runs `work` on a worker thread; the awaiting coroutine resumes on its
  // own loop with the result. The loop is free meanwhile.
  template <class F, class R = std::invoke_result_t<F&>>
  core::Awaitable<R> OnWorker(F work) {
    co_return co_await core::AwaitCallback<R>([this, &work](auto done) {
      boost::asio::post(workers_, [work = std::move(work), done = std::move(done)]() mutable { done(work()); });
    });
  }

 private:
  boost::asio::io_context loop_;
  std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> keepRunning_;
  boost::asio::thread_pool workers_;
  std::thread thread_;
};

}  // namespace background
