#include "outbound/fetcher.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "outbound/transfer.hpp"

namespace outbound {

namespace {

void InitCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

FetchResult StoppedBeforeStart(const FetchRequest& request) {
  FetchResult result;
  result.outcome = Outcome::kStopped;
  result.finalUrl = request.url;
  result.detail = "stopped";
  return result;
}

}  // namespace

class Fetcher::Worker {
 public:
  explicit Worker(FetcherOptions options) : options_(std::move(options)) {
    InitCurlOnce();
    multi_ = curl_multi_init();
    thread_ = std::thread([this] { Run(); });
  }

  ~Worker() {
    Stop();
    curl_multi_cleanup(multi_);
  }

  void Submit(FetchRequest request, Completion done) {
    {
      const std::lock_guard lock(mutex_);
      if (!stopping_) {
        waiting_.push_back(Job{std::move(request), std::move(done)});
        curl_multi_wakeup(multi_);
        return;
      }
    }
    done(StoppedBeforeStart(request));
  }

  void Stop() {
    const std::lock_guard joining(joinMutex_);
    {
      const std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    curl_multi_wakeup(multi_);
    if (thread_.joinable()) thread_.join();
  }

 private:
  struct Job {
    FetchRequest request;
    Completion done;
  };
  struct Active {
    std::unique_ptr<Transfer> transfer;
    Completion done;
  };

  void Run() {
    while (true) {
      std::vector<Job> taken;
      {
        const std::lock_guard lock(mutex_);
        if (stopping_) break;
        while (!waiting_.empty() && active_.size() + taken.size() < std::max<std::size_t>(options_.maxInFlight, 1)) {
          taken.push_back(std::move(waiting_.front()));
          waiting_.pop_front();
        }
      }
      for (Job& job : taken) Start(std::move(job));
      int running = 0;
      curl_multi_perform(multi_, &running);
      CollectFinished();
      curl_multi_poll(multi_, nullptr, 0, 1000, nullptr);
    }
    EndAll();
  }

  void Start(Job job) {
    FetchResult failure;
    std::unique_ptr<Transfer> transfer =
        Transfer::Make(std::move(job.request), options_.addressRule, options_.caFile, failure);
    if (transfer == nullptr || curl_multi_add_handle(multi_, transfer->Handle()) != CURLM_OK) {
      if (transfer != nullptr) failure = transfer->Result(CURLE_FAILED_INIT);
      job.done(std::move(failure));
      return;
    }
    CURL* handle = transfer->Handle();
    active_.emplace(handle, Active{std::move(transfer), std::move(job.done)});
  }

  void CollectFinished() {
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
      if (message->msg != CURLMSG_DONE) continue;
      CURL* handle = message->easy_handle;
      const CURLcode code = message->data.result;
      const auto found = active_.find(handle);
      if (found == active_.end()) continue;
      Active finished = std::move(found->second);
      active_.erase(found);
      curl_multi_remove_handle(multi_, handle);
      finished.done(finished.transfer->Result(code));
    }
  }

  // On stop: every transfer in flight is taken out of curl at once (its
  // connection closed), and every request still waiting is ended too.
  void EndAll() {
    for (auto& [handle, active] : active_) {
      curl_multi_remove_handle(multi_, handle);
      active.done(active.transfer->Stopped());
    }
    active_.clear();
    std::deque<Job> waiting;
    {
      const std::lock_guard lock(mutex_);
      waiting.swap(waiting_);
    }
    for (Job& job : waiting) job.done(StoppedBeforeStart(job.request));
  }

  const FetcherOptions options_;
  CURLM* multi_ = nullptr;
  std::mutex mutex_;
  std::deque<Job> waiting_;  // guarded by mutex_
  bool stopping_ = false;    // guarded by mutex_
  std::mutex joinMutex_;
  std::unordered_map<CURL*, Active> active_;  // the worker thread's
  std::thread thread_;
};

Fetcher::Fetcher(FetcherOptions options) : worker_(std::make_unique<Worker>(std::move(options))) {}

Fetcher::~Fetcher() = default;

void Fetcher::Submit(FetchRequest request, Completion done) { worker_->Submit(std::move(request), std::move(done)); }

void Fetcher::Stop() { worker_->Stop(); }

}  // namespace outbound
