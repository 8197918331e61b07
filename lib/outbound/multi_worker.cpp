/*
 * Runs queued jobs on one thread around a curl multi handle. Submit only appends to waiting_ and
 * wakes the thread; run moves jobs on to active_ while slots are free, lets curl work, hands
 * finished jobs their code and sleeps in poll. The worker thread alone touches active_, so it has
 * no lock. Jobs are called with mutex_ released, which is what lets a completion submit.
 */
#include "outbound/multi_worker.hpp"

#include <algorithm>
#include <utility>
#include <vector>

namespace outbound {

namespace {

void initCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

MultiWorker::MultiWorker(std::size_t maxInFlight) : maxInFlight_(std::max<std::size_t>(maxInFlight, 1)) {
  initCurlOnce();
  multi_ = curl_multi_init();
  thread_ = std::thread([this] { run(); });
}

MultiWorker::~MultiWorker() {
  Stop();
  curl_multi_cleanup(multi_);
}

void MultiWorker::Submit(std::unique_ptr<EasyJob> job) {
  {
    const std::lock_guard lock(mutex_);
    if (!stopping_) {
      waiting_.push_back(std::move(job));
      // A wakeup sent before the thread reaches poll still makes that poll return at once.
      curl_multi_wakeup(multi_);
      return;
    }
  }
  job->Stop();
}

void MultiWorker::Stop() {
  // A second caller waits here for the first one's join, then finds nothing left to join.
  const std::lock_guard joining(joinMutex_);
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  curl_multi_wakeup(multi_);
  if (thread_.joinable()) thread_.join();
}

void MultiWorker::run() {
  while (true) {
    std::vector<std::unique_ptr<EasyJob>> taken;
    {
      const std::lock_guard lock(mutex_);
      if (stopping_) break;
      // Taken jobs are not in active_ yet, so both count: with a limit of 4 and 3 active, one is
      // taken.
      while (!waiting_.empty() && active_.size() + taken.size() < maxInFlight_) {
        taken.push_back(std::move(waiting_.front()));
        waiting_.pop_front();
      }
    }
    for (std::unique_ptr<EasyJob>& job : taken) start(std::move(job));
    int running = 0;
    curl_multi_perform(multi_, &running);
    collectFinished();
    curl_multi_poll(multi_, nullptr, 0, 1000, nullptr);
  }
  endAll();
}

void MultiWorker::start(std::unique_ptr<EasyJob> job) {
  CURL* handle = job->Begin();
  if (handle == nullptr) return;
  if (curl_multi_add_handle(multi_, handle) != CURLM_OK) {
    job->Finish(CURLE_FAILED_INIT);
    return;
  }
  active_.emplace(handle, std::move(job));
}

void MultiWorker::collectFinished() {
  int left = 0;
  while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
    if (message->msg != CURLMSG_DONE) continue;
    CURL* handle = message->easy_handle;
    // Copied now, because removing the handle invalidates the message.
    const CURLcode code = message->data.result;
    const auto found = active_.find(handle);
    if (found == active_.end()) continue;
    std::unique_ptr<EasyJob> finished = std::move(found->second);
    active_.erase(found);
    curl_multi_remove_handle(multi_, handle);
    finished->Finish(code);
  }
}

// On stop: every transfer in flight is taken out of curl at once (its
// connection closed), and every job still waiting is ended too.
void MultiWorker::endAll() {
  for (auto& [handle, job] : active_) {
    job->CutConnection();
    curl_multi_remove_handle(multi_, handle);
    job->Stop();
  }
  active_.clear();
  std::deque<std::unique_ptr<EasyJob>> waiting;
  {
    const std::lock_guard lock(mutex_);
    // stopping_ is already set, so nothing joins the queue after this swap.
    waiting.swap(waiting_);
  }
  for (std::unique_ptr<EasyJob>& job : waiting) job->Stop();
}

}  // namespace outbound
