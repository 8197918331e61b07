#include "linkcheck/check.hpp"

#include <memory>
#include <utility>
#include <vector>

#include "linkcheck/urls.hpp"
#include "outbound/html_links.hpp"

namespace linkcheck {

namespace {

using outbound::FetchResult;
using outbound::Outcome;
using std::chrono::milliseconds;

// One check in progress, shared by the completions of its fetches.
struct checkRun {
  // Held by reference, so the fetcher must outlive the check; the options are copied.
  outbound::Fetcher& fetcher;
  CheckOptions options;
  CheckTarget target;
  CheckDone done;
  std::vector<std::string> candidates;
  std::size_t next = 0;
  std::int64_t spentMs = 0;  // by the attempts at the current URL list
  CheckRecord record;
};

using Run = std::shared_ptr<checkRun>;

outbound::FetchRequest requestFor(const checkRun& run, std::string url) {
  outbound::FetchRequest request;
  request.url = std::move(url);
  request.userAgent = run.options.userAgent;
  // Attempts at one list share a single time-out: with 10 s allowed and 4 s spent, the next
  // attempt gets 6 s.
  request.totalTimeout = run.options.totalTimeout - milliseconds(run.spentMs);
  return request;
}

// An https attempt of a link without a scheme that did not get through to
// an answer is tried again over http, within what is left of the time-out.
bool triesNext(const checkRun& run, const FetchResult& result) {
  // Other outcomes, a time-out included, end the walk. With two candidates, next = 0 allows
  // another attempt and next = 1 does not.
  const bool noHandshake = result.outcome == Outcome::kConnect || result.outcome == Outcome::kTls;
  return noHandshake && run.next + 1 < run.candidates.size() && milliseconds(run.spentMs) < run.options.totalTimeout;
}

// No value means the question could not be answered; false means a whole HTML page was read
// without finding the link. A cut body gives no value, as the link might stand in the lost part.
std::optional<bool> backlinkOf(const checkRun& run, const FetchResult& page) {
  if (run.options.siteHost.empty() || page.outcome != Outcome::kOk) return std::nullopt;
  if (page.bodyCut || !IsHtmlType(page.contentType)) return std::nullopt;
  return outbound::LinksToHost(page.body, run.options.siteHost);
}

std::string imageWord(const FetchResult& image) {
  if (image.outcome == Outcome::kOk && !IsImageType(image.contentType)) return "not_image";
  return std::string(outbound::OutcomeWord(image.outcome));
}

// A page or an image cut at the cap is recorded as the answer it began
// with: the check reads no more than the start of either.
FetchResult cutReadAsAnswered(FetchResult result) {
  if (result.outcome == Outcome::kTooLarge) result.outcome = Outcome::kOk;
  return result;
}

// The record is moved out, so this must be the last step of a run.
void finish(const Run& run) { run->done(std::move(run->record)); }

using Then = void (*)(const Run&, FetchResult);

// Fetches the run's URLs in turn until one gets an answer (or is the last).
void fetchFirstAnswering(const Run& run, Then then) {
  run->fetcher.Submit(requestFor(*run, run->candidates[run->next]), [run, then](FetchResult result) {
    run->spentMs += result.elapsedMs;
    if (triesNext(*run, result)) {
      ++run->next;
      fetchFirstAnswering(run, then);
      return;
    }
    then(run, cutReadAsAnswered(std::move(result)));
  });
}

void onImage(const Run& run, FetchResult image) {
  // A stop during the image fetch replaces the page's outcome, so the whole check counts as
  // stopped.
  if (image.outcome == Outcome::kStopped) run->record.outcome = kStopped;
  run->record.image = imageWord(image);
  finish(run);
}

void onPage(const Run& run, FetchResult page) {
  run->record.outcome = outbound::OutcomeWord(page.outcome);
  run->record.httpStatus = page.httpStatus;
  run->record.finalUrl = page.finalUrl;
  // Taken before the image fetch, so it covers the page alone, failed attempts included: 300 ms
  // over https and 500 ms over http give 800.
  run->record.elapsedMs = run->spentMs;
  run->record.backlink = backlinkOf(*run, page);
  if (page.outcome == Outcome::kStopped || run->target.imgLink.empty()) {
    finish(run);
    return;
  }
  run->candidates = CandidateUrls(run->target.imgLink);
  // After a fallback to http next is 1, which would skip the first URL of the new list.
  run->next = 0;
  if (!run->options.imageSharesTimeout) {
    // The image gets a full time-out of its own; otherwise the page's time still counts against
    // it.
    run->spentMs = 0;
  } else if (milliseconds(run->spentMs) >= run->options.totalTimeout) {
    run->record.image = outbound::OutcomeWord(Outcome::kTimeout);
    finish(run);
    return;
  }
  fetchFirstAnswering(run, onImage);
}

}  // namespace

void Check(outbound::Fetcher& fetcher, const CheckOptions& options, CheckTarget target, CheckDone done) {
  auto run = std::make_shared<checkRun>(checkRun{fetcher, options, std::move(target), std::move(done), {}, 0, 0, {}});
  // Reads the link from the run, since `target` has been moved from. With no candidates, done is
  // called before Check returns.
  run->candidates = CandidateUrls(run->target.siteLink);
  if (run->candidates.empty()) {
    run->record.outcome = outbound::OutcomeWord(Outcome::kBadUrl);
    finish(run);
    return;
  }
  fetchFirstAnswering(run, onPage);
}

}  // namespace linkcheck
