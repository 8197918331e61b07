/*
 * Turns each submitted request into a job for the worker, which drives it through curl. Begin
 * builds the transfer and hands out its handle, then Finish or Stop passes the result to the
 * caller's completion.
 */
#include "outbound/fetcher.hpp"

#include <utility>

#include "outbound/easy_job.hpp"
#include "outbound/multi_worker.hpp"
#include "outbound/transfer.hpp"

namespace outbound {

namespace {

FetchResult stoppedBeforeStart(const std::string& url) {
  FetchResult result;
  result.outcome = Outcome::kStopped;
  result.finalUrl = url;
  result.detail = "stopped";
  return result;
}

class HttpJob final : public EasyJob {
 public:
  // The URL is copied before the request is moved, which holds only while url_ is declared ahead
  // of request_.
  HttpJob(FetchRequest request, Fetcher::Completion done, const FetcherOptions& options)
      : url_(request.url), request_(std::move(request)), done_(std::move(done)), options_(options) {}

  CURL* Begin() override {
    FetchResult failure;
    transfer_ = Transfer::Make(std::move(request_), options_.addressRule, options_.caFile, failure);
    // With no transfer there is nothing to finish, so the completion is called here.
    if (transfer_ == nullptr) {
      done_(std::move(failure));
      return nullptr;
    }
    return transfer_->Handle();
  }

  void Finish(CURLcode code) override { done_(transfer_->Result(code)); }

  // Before Begin there is no transfer to ask, so the result is made from the kept URL.
  void Stop() override { done_(transfer_ != nullptr ? transfer_->Stopped() : stoppedBeforeStart(url_)); }

 private:
  std::string url_;
  FetchRequest request_;
  Fetcher::Completion done_;
  const FetcherOptions& options_;
  std::unique_ptr<Transfer> transfer_;
};

}  // namespace

class Fetcher::Worker : public WorkerWithOptions<FetcherOptions> {
 public:
  using WorkerWithOptions::WorkerWithOptions;
};

Fetcher::Fetcher(FetcherOptions options) : worker_(std::make_unique<Worker>(std::move(options))) {}

Fetcher::~Fetcher() = default;

void Fetcher::Submit(FetchRequest request, Completion done) {
  worker_->Submit<HttpJob>(std::move(request), std::move(done));
}

void Fetcher::Stop() { worker_->Stop(); }

}  // namespace outbound
