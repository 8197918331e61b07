#include "feeds/scheduler.hpp"

#include "core/ascii_case.hpp"
#include "core/instant.hpp"
#include "core/log_value.hpp"
#include "linkcheck/urls.hpp"
#include "logging/logging.hpp"
#include "metrics/metrics.hpp"

namespace feeds {

namespace {

using std::chrono::milliseconds;

// How often due feeds are looked for when nothing wakes the fetcher sooner.
constexpr milliseconds kTick{1000};
// Due feeds read per free slot, so that feeds of a busy host do not block the others.
constexpr std::int64_t kReadAhead = 4;
// How often the posts past keep_days of every link are removed.
constexpr std::chrono::minutes kPruneEvery{1};
// "A day" of the waits that are at most one: the longest back-off, "no feed".
constexpr std::int64_t kMinutesPerDay = 24 * 60;

// The host a feed's fetch connects to first, in lower case: one fetch at a
// time goes to it.
std::string hostOf(const dao::DueFeed& feed) {
  const std::string first = !feed.FeedUrl.empty() ? feed.FeedUrl : [&] {
    const std::vector<std::string> urls = linkcheck::CandidateUrls(feed.SiteLink);
    return urls.empty() ? std::string() : urls.front();
  }();
  return core::AsciiLowered(linkcheck::SiteHost(first));
}

outbound::FetcherOptions fetcherOptionsOf(const settings::feedsStruct& settings) {
  outbound::FetcherOptions options;
  options.maxInFlight = static_cast<std::size_t>(settings.Concurrency);
  options.addressRule.allowAll = settings.AllowPrivate == 1;
  core::AddressSet::Parse(settings.PrivateExempt, options.addressRule.exempt);
  options.caFile = settings.CaFile;
  return options;
}

std::int64_t nowMs() {
  const core::Instant now = core::Instant::Now();
  return now.unixSeconds * 1000 + now.nanos / 1000000;
}

// Whether this server won the claim of link `id`'s feed (a lost claim, a
// cluster's conflict included, leaves the feed to the winner).
core::Awaitable<bool> wonClaim(std::int64_t id, const std::string& claim, milliseconds expiry) {
  bool won = false;
  if (co_await dao::ClaimFeed(id, claim, expiry.count(), won)) co_return false;
  co_return won;
}

}  // namespace

Scheduler::Scheduler(const settings::feedsStruct& settings, const std::string& siteUrl)
    : settings_(settings),
      schedule_{settings.FetchMinutes * settings.FetchPeriod * 1000, kMinutesPerDay * settings.FetchPeriod * 1000},
      keep_{settings.PostsPerLink, settings.KeepDays * 24 * 3600 * 1000},
      options_{linkcheck::UserAgent(siteUrl, "Brindlet-Feeds/1"), static_cast<std::size_t>(settings.MaxBytes)},
      fetcher_(fetcherOptionsOf(settings)) {
  cycle_.concurrency = static_cast<std::size_t>(settings.Concurrency);
  cycle_.idle = kTick;
  cycle_.expiry = milliseconds(dao::kFeedClaimMs);
  cycle_.claim = [this](std::size_t room, milliseconds expiry, std::vector<claimed>& out) {
    return claimDue(room, expiry, out);
  };
  cycle_.run = [this](claimed unit) { return fetchClaimed(std::move(unit)); };
  cycle_.release = [this] { return releaseClaims(); };
}

Scheduler::~Scheduler() { BeginStop(); }

void Scheduler::Start(background::Runner& runner) {
  runner_ = &runner;
  wake_ = std::make_unique<background::Signal>(runner.Loop());
  runner.Spawn(background::RunClaimCycle(cycle_, *wake_, stopping_));
}

void Scheduler::BeginStop() {
  stopping_ = true;
  if (wake_) wake_->Notify();
  fetcher_.Stop();
}

core::Awaitable<core::Error> Scheduler::claimDue(std::size_t room, milliseconds expiry, std::vector<claimed>& out) {
  if (recordedSinceCount_) {
    if (core::Error err = co_await refreshFailingCount()) co_return err;
    recordedSinceCount_ = false;
  }
  if (std::chrono::steady_clock::now() - lastPrune_ >= kPruneEvery) {
    if (core::Error err = co_await dao::DeleteOldPosts(keep_.keepMs)) {
      logFailure(err);
      co_return err;
    }
    lastPrune_ = std::chrono::steady_clock::now();
  }
  if (core::Error err = co_await dao::AddMissingFeeds(schedule_.intervalMs)) {
    logFailure(err);
    co_return err;
  }
  std::vector<dao::DueFeed> due;
  if (core::Error err = co_await dao::QueryDueFeeds(static_cast<std::int64_t>(room) * kReadAhead, due)) {
    logFailure(err);
    co_return err;
  }
  co_await background::ClaimOnePerHost(
      due, room, busyHosts_, stopping_, claims_, hostOf,
      [&expiry](const dao::DueFeed& feed, const std::string& claim) { return wonClaim(feed.LinkID, claim, expiry); },
      out);
  co_return core::Error{};
}

core::Awaitable<void> Scheduler::fetchClaimed(claimed unit) {
  co_await fetchAndRecord(unit.unit, unit.claim);
  busyHosts_.erase(unit.host);
  recordedSinceCount_ = true;
}

core::Awaitable<bool> Scheduler::fetchAndRecord(const dao::DueFeed& feed, const std::string& claim) {
  background::Runner* runner = runner_;
  if (runner == nullptr) co_return false;
  FetchReport report = co_await FetchFeed(fetcher_, *runner, options_, feed);
  if (report.stopped) co_return false;
  const std::string outcome = report.outcome;
  const dao::FeedWrite write = WriteOf(feed, claim, std::move(report), schedule_, keep_, nowMs());
  bool written = false;
  std::int64_t added = 0;
  const dao::PostRules rules{keep_.perLink, keep_.keepMs};
  if (core::Error err = co_await dao::WriteFeedFetch(write, rules, written, added)) logFailure(err);
  if (written) metrics::ObserveFeedFetch(outcome, added);
  co_return written;
}

core::Awaitable<FetchNowEnd> Scheduler::FetchNow(std::int64_t linkID) {
  if (runner_ == nullptr) co_return FetchNowEnd::kStopped;
  dao::DueFeed feed;
  bool found = false;
  if (core::Error err = co_await dao::QueryShownFeed(linkID, feed, found)) {
    logFailure(err);
    co_return FetchNowEnd::kFailed;
  }
  if (!found) co_return FetchNowEnd::kUnknown;
  const std::string claim = claims_.Next();
  bool won = false;
  if (core::Error err = co_await dao::ClaimFeedNow(linkID, claim, won)) {
    logFailure(err);
    co_return FetchNowEnd::kFailed;
  }
  if (!won) co_return FetchNowEnd::kBusy;
  if (stopping_) co_return FetchNowEnd::kStopped;
  if (!co_await fetchAndRecord(feed, claim)) {
    if (stopping_) {
      // The fetcher may have released its claims already.
      if (core::Error err = co_await dao::ReleaseFeedClaims(claims_.Prefix())) logFailure(err);
      co_return FetchNowEnd::kStopped;
    }
    co_return FetchNowEnd::kFailed;
  }
  if (core::Error err = co_await refreshFailingCount()) co_return FetchNowEnd::kFailed;
  co_return FetchNowEnd::kFetched;
}

core::Awaitable<core::Error> Scheduler::refreshFailingCount() {
  std::int64_t failing = 0;
  core::Error err = co_await dao::CountFailingFeeds(failing);
  if (err) {
    logFailure(err);
  } else {
    metrics::SetFeedsFailing(failing);
  }
  co_return err;
}

// The fetches in flight have ended unrecorded: their feeds are free for
// another server at once rather than when the claims expire.
core::Awaitable<void> Scheduler::releaseClaims() {
  if (core::Error err = co_await dao::ReleaseFeedClaims(claims_.Prefix())) logFailure(err);
}

void Scheduler::logFailure(const core::Error& err) {
  if (!failureLines_.Due()) return;
  logging::Printf("feed fetcher: the database failed ({}); trying again", core::LogValue(err.Message()));
}

}  // namespace feeds
