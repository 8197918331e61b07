#pragma once

#include <curl/curl.h>

#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>

#include "outbound/easy_job.hpp"

namespace outbound {

// Transfers on a thread of their own, with libcurl's multi interface: at
// most `maxInFlight` at once (0 counts as 1), the others waiting their turn
// in order. Nothing that submits ever waits on the network.
class MultiWorker {
 public:
  explicit MultiWorker(std::size_t maxInFlight);
  ~MultiWorker();  // stops

  MultiWorker(const MultiWorker&) = delete;
  MultiWorker& operator=(const MultiWorker&) = delete;

  // Safe from any thread, a job's own completion included. After the stop
  // the job is stopped at once, on the calling thread.
  void Submit(std::unique_ptr<EasyJob> job);

  // Stops every job in flight or waiting and ends the thread; returns when
  // they are done. Idempotent.
  void Stop();

 private:
  void run();
  void start(std::unique_ptr<EasyJob> job);
  void collectFinished();
  void endAll();

  const std::size_t maxInFlight_;
  CURLM* multi_ = nullptr;
  std::mutex mutex_;
  std::deque<std::unique_ptr<EasyJob>> waiting_;  // guarded by mutex_
  bool stopping_ = false;                         // guarded by mutex_
  std::mutex joinMutex_;
  std::unordered_map<CURL*, std::unique_ptr<EasyJob>> active_;  // the worker thread's
  std::thread thread_;
};

// A MultiWorker with the options its jobs read, which live as long as it:
// the worker behind the Fetcher and the Mailer.
template <class Options>
class WorkerWithOptions {
 public:
  explicit WorkerWithOptions(Options options) : options_(std::move(options)), multi_(options_.maxInFlight) {}

  // A Job made of `args` and the options, submitted.
  template <class Job, class... Args>
  void Submit(Args&&... args) {
    multi_.Submit(std::make_unique<Job>(std::forward<Args>(args)..., options_));
  }

  void Stop() { multi_.Stop(); }

 private:
  const Options options_;
  MultiWorker multi_;  // stopped before the options it reads go
};

}  // namespace outbound
