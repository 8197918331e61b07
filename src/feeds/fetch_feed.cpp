/*
 * Fetches one due feed and describes the result in a FetchReport. With a known address it makes a
 * single conditional request; without one it searches, trying the feeds the site's page announces
 * and then the usual paths, and takes the first that reads as a feed. Requests go through the
 * Fetcher as awaited callbacks, while parsing is handed to the Runner's workers. Attempts run one
 * after another, and a stop seen at any of them ends the search with a report marked as stopped.
 */
#include "feeds/fetch_feed.hpp"

#include <optional>
#include <vector>

#include "core/await_callback.hpp"
#include "feeds/discovery.hpp"
#include "feeds/read_feed.hpp"
#include "linkcheck/urls.hpp"

namespace feeds {

namespace {

using outbound::FetchResult;
using outbound::Outcome;

// The most of a link's page read for its announced feeds.
constexpr std::size_t kPageBytes = std::size_t{1} << 20;

// Where a feed that was found came from.
constexpr std::string_view kFromPage = "page";
// Unlike the feeds a page announces, these addresses are guesses built from a fixed list.
constexpr std::string_view kFromPath = "path";

// Holds references only, so the fetcher, runner, options and feed must outlive the coroutine that
// `run` returns, and so must this object.
class feedFetch {
 public:
  feedFetch(outbound::Fetcher& fetcher, background::Runner& runner, const FetchOptions& options,
            const dao::DueFeed& feed)
      : fetcher_(fetcher), runner_(runner), options_(options), feed_(feed) {}

  core::Awaitable<FetchReport> run() {
    if (feed_.FeedUrl.empty()) co_return co_await discover();
    co_return co_await fetchKnown();
  }

 private:
  // `conditional` sends the validators stored from an earlier answer, so an unchanged feed can be
  // answered with 304 and no body. Searches pass false, since the validators belong to the known
  // address and not to the one being tried.
  core::Awaitable<FetchResult> get(std::string url, std::size_t cap, bool conditional) {
    outbound::FetchRequest request;
    request.url = std::move(url);
    request.userAgent = options_.userAgent;
    request.acceptEncoded = true;
    request.bodyCap = cap;
    if (conditional) {
      request.ifNoneMatch = feed_.Etag;
      request.ifModifiedSince = feed_.LastModified;
    }
    // The lambda refers to `request` in this coroutine's frame, which stays alive while the
    // callback is awaited.
    co_return co_await core::AwaitCallback<FetchResult>(
        [&](outbound::Fetcher::Completion done) { fetcher_.Submit(std::move(request), std::move(done)); });
  }

  // The worker gets views into `result`, not copies. Callers must keep the result alive and
  // unchanged until this completes, which they do by holding it as a local across the co_await.
  core::Awaitable<std::optional<ParsedFeed>> read(const FetchResult& result) {
    const std::string_view body = result.body;
    const std::string_view url = result.finalUrl;
    co_return co_await runner_.OnWorker([body, url] { return ReadFeed(body, url); });
  }

  // The report of an answer that was read as a feed (or not).
  static FetchReport readReport(const FetchResult& result, std::optional<ParsedFeed> parsed) {
    FetchReport report;
    report.httpStatus = result.httpStatus;
    // An answer that arrived but did not parse keeps its HTTP status; its validators and posts are
    // not reported.
    if (!parsed) {
      report.outcome = "not_feed";
      return report;
    }
    report.outcome = "ok";
    report.etag = result.headers.etag;
    report.lastModified = result.headers.lastModified;
    report.posts = std::move(parsed->posts);
    return report;
  }

  // Covers the outcomes that gave no usable answer. The word for the outcome is the default, and
  // only an HTTP status failure is refined: 410 becomes "gone", and 429 or 503 also pass on the
  // server's requested wait.
  static FetchReport failureReport(const FetchResult& result) {
    FetchReport report;
    report.stopped = result.outcome == Outcome::kStopped;
    report.httpStatus = result.httpStatus;
    report.outcome = outbound::OutcomeWord(result.outcome);
    // Below this line the status code decides, so transport failures and stops leave here.
    if (result.outcome != Outcome::kHttpStatus) return report;
    if (result.httpStatus == 410) report.outcome = "gone";
    if (result.httpStatus == 429 || result.httpStatus == 503)
      report.retryAfterSeconds = result.headers.retryAfterSeconds;
    return report;
  }

  core::Awaitable<FetchReport> fetchKnown() {
    const FetchResult result = co_await get(feed_.FeedUrl, options_.maxBytes, true);
    FetchReport report;
    if (result.outcome == Outcome::kOk) {
      std::optional<ParsedFeed> parsed = co_await read(result);
      report = readReport(result, std::move(parsed));
    } else if (result.outcome == Outcome::kNotModified) {
      // No body came with this answer, so there is nothing to parse and the report has no posts.
      report.outcome = "not_modified";
      report.httpStatus = result.httpStatus;
    } else {
      report = failureReport(result);
    }
    // Address and origin are set for each outcome, failures included.
    report.feedUrl = MovedAddress(result, feed_.FeedUrl);
    report.origin = feed_.Origin;
    co_return report;
  }

  // Tries `url` as the feed: a report when it reads as one or the stop came.
  core::Awaitable<std::optional<FetchReport>> tryFeed(const std::string& url, std::string_view origin) {
    const FetchResult result = co_await get(url, options_.maxBytes, false);
    // The stop is returned as a report rather than none, because none would make firstFeed go on
    // to the next address.
    if (result.outcome == Outcome::kStopped) co_return failureReport(result);
    // Any other failure only rules out this candidate, so its status and outcome are dropped.
    if (result.outcome != Outcome::kOk) co_return std::nullopt;
    std::optional<ParsedFeed> parsed = co_await read(result);
    FetchReport report = readReport(result, std::move(parsed));
    if (report.outcome != "ok") co_return std::nullopt;
    report.feedUrl = MovedAddress(result, url);
    report.origin = std::string(origin);
    report.discovered = true;
    co_return report;
  }

  // The link's page: without a scheme over https, then http when that
  // cannot connect or shake hands.
  core::Awaitable<FetchResult> page() {
    const std::vector<std::string> urls = linkcheck::CandidateUrls(feed_.SiteLink);
    FetchResult result;
    // This stands when the site link yields no candidate address and the loop never runs.
    result.outcome = Outcome::kBadUrl;
    for (const std::string& url : urls) {
      result = co_await get(url, kPageBytes, false);
      // Only a failed connection or TLS handshake moves on to the next address. A 404, for
      // example, shows that a server answered, so it ends the loop.
      if (result.outcome != Outcome::kConnect && result.outcome != Outcome::kTls) break;
    }
    co_return result;
  }

  core::Awaitable<std::vector<std::string>> announcedBy(const FetchResult& home) {
    // A page over the byte cap is still searched in whatever part of the body the result holds.
    const bool answered = home.outcome == Outcome::kOk || home.outcome == Outcome::kTooLarge;
    if (!answered || !linkcheck::IsHtmlType(home.contentType)) co_return std::vector<std::string>();
    const std::string_view body = home.body;
    const std::string_view url = home.finalUrl;
    co_return co_await runner_.OnWorker([body, url] { return AnnouncedFeeds(body, url); });
  }

  // The first of `urls` that reads as a feed, or the stop.
  core::Awaitable<std::optional<FetchReport>> firstFeed(const std::vector<std::string>& urls, std::string_view origin) {
    // Candidates are tried strictly in order, so an earlier address wins even if a later one would
    // also read as a feed.
    for (const std::string& url : urls) {
      std::optional<FetchReport> found = co_await tryFeed(url, origin);
      if (found) co_return found;
    }
    co_return std::nullopt;
  }

  core::Awaitable<FetchReport> discover() {
    const FetchResult home = co_await page();
    if (home.outcome == Outcome::kStopped) co_return failureReport(home);
    const std::vector<std::string> announced = co_await announcedBy(home);
    // A page that failed or is not HTML gives an empty list here, and the search moves on to the
    // usual paths.
    std::optional<FetchReport> found = co_await firstFeed(announced, kFromPage);
    if (found) co_return std::move(*found);
    const std::vector<std::string> candidates = linkcheck::CandidateUrls(feed_.SiteLink);
    // The address the page was finally served from is preferred, so after a redirect the paths are
    // tried on the new host. Without one the first candidate is used, and with neither the base is
    // empty and UsualFeedUrls yields nothing.
    const std::string base = !home.finalUrl.empty() ? home.finalUrl : candidates.empty() ? "" : candidates.front();
    const std::vector<std::string> usual = UsualFeedUrls(base);
    found = co_await firstFeed(usual, kFromPath);
    if (found) co_return std::move(*found);
    FetchReport none;
    none.outcome = "no_feed";
    // Set although nothing was found, which sets this apart from the report of a known feed.
    none.discovered = true;
    co_return none;
  }

  outbound::Fetcher& fetcher_;
  background::Runner& runner_;
  // A reference, so a temporary passed as options would dangle once the coroutine suspends.
  const FetchOptions& options_;
  const dao::DueFeed& feed_;
};

}  // namespace

core::Awaitable<FetchReport> FetchFeed(outbound::Fetcher& fetcher, background::Runner& runner,
                                       const FetchOptions& options, const dao::DueFeed& feed) {
  // The object lives in this coroutine's frame, so it outlasts the member coroutines that use it;
  // returning `fetch.run()` from a plain function would destroy it too early.
  feedFetch fetch(fetcher, runner, options, feed);
  co_return co_await fetch.run();
}

}  // namespace feeds
