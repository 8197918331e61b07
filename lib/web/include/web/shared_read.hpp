#pragma once

// One run of a read for every request that waits for the same read, and
// never a run that started before the request arrived: a request that finds
// no run going starts one; requests that arrive while one runs wait for the
// next, which starts when the running one ends and serves them all. So each
// answer is at least as fresh as a run of its own would have been.
//
// Requests may wait on any loop: nothing blocks, and each one is resumed on
// its own loop. The next run is made by one of the requests it serves, on
// that request's loop. A run that throws throws in every request it serves.
// A waiting request lives in its own frame only (the queue and the runs see
// it weakly), so that a loop torn down at exit takes its waiters with it.

#include <utility>  // before boost/asio/awaitable.hpp, which needs std::exchange

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "core/awaitable.hpp"

namespace web {

template <class T>
class SharedRead {
 public:
  using Result = std::shared_ptr<const T>;
  using Produce = std::function<core::Awaitable<T>()>;

  explicit SharedRead(Produce produce) : produce_(std::move(produce)) {}
  SharedRead(const SharedRead&) = delete;
  SharedRead& operator=(const SharedRead&) = delete;

  core::Awaitable<Result> Get() {
    const boost::asio::any_io_executor executor = co_await boost::asio::this_coro::executor;
    std::shared_ptr<Waiter> waiter;
    {
      std::lock_guard lock(mutex_);
      if (busy_) {
        waiter = std::make_shared<Waiter>(executor);
        next_.push_back(waiter);
      } else {
        busy_ = true;
      }
    }
    if (!waiter) co_return co_await Run({});
    boost::system::error_code woken;  // the timer never expires: only a wake ends the wait
    co_await waiter->timer.async_wait(boost::asio::redirect_error(boost::asio::use_awaitable, woken));
    if (waiter->runs) co_return co_await Run(std::move(waiter->batch));
    if (waiter->failure) std::rethrow_exception(waiter->failure);
    co_return waiter->result;
  }

 private:
  struct Waiter;
  using Batch = std::vector<std::weak_ptr<Waiter>>;

  // A request waiting for a run: filled in, then woken on its own loop.
  struct Waiter {
    explicit Waiter(const boost::asio::any_io_executor& executor)
        : executor(executor), timer(executor, std::chrono::steady_clock::time_point::max()) {}
    boost::asio::any_io_executor executor;
    boost::asio::steady_timer timer;
    Result result;
    std::exception_ptr failure;
    bool runs = false;  // it makes the next run, for itself and `batch`
    Batch batch;
  };

  static void Wake(const std::shared_ptr<Waiter>& waiter) {
    boost::asio::post(waiter->executor, [weak = std::weak_ptr<Waiter>(waiter)] {
      if (const std::shared_ptr<Waiter> alive = weak.lock()) alive->timer.cancel();
    });
  }

  // Runs the read for the caller and `others`, then hands the next run to
  // the first of those that arrived meanwhile.
  core::Awaitable<Result> Run(Batch others) {
    Result result;
    std::exception_ptr failure;
    try {
      result = std::make_shared<const T>(co_await produce_());
    } catch (...) {
      failure = std::current_exception();
    }
    for (const std::weak_ptr<Waiter>& weak : others) {
      const std::shared_ptr<Waiter> waiter = weak.lock();
      if (!waiter) continue;
      waiter->result = result;
      waiter->failure = failure;
      Wake(waiter);
    }
    HandOver();
    if (failure) std::rethrow_exception(failure);
    co_return result;
  }

  // The first waiter still there makes the next run; none left: idle again.
  void HandOver() {
    for (;;) {
      Batch following;
      {
        std::lock_guard lock(mutex_);
        following.swap(next_);
        busy_ = !following.empty();
      }
      for (auto weak = following.begin(); weak != following.end(); ++weak) {
        if (const std::shared_ptr<Waiter> runner = weak->lock()) {
          runner->batch.assign(weak + 1, following.end());
          runner->runs = true;
          Wake(runner);
          return;
        }
      }
      if (following.empty()) return;
    }
  }

  Produce produce_;
  std::mutex mutex_;
  bool busy_ = false;  // a run is going or handed over and not ended yet
  Batch next_;         // arrived while busy: served by the next run
};

}  // namespace web
