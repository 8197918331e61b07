#include "linkcheck/scheduler.hpp"

#include <chrono>
#include <random>
#include <vector>

#include "core/ascii_case.hpp"
#include "core/await_callback.hpp"
#include "core/log_value.hpp"
#include "linkcheck/urls.hpp"
#include "logging/logging.hpp"
#include "sql/run.hpp"

namespace linkcheck {

namespace {

using std::chrono::milliseconds;

// How often the thread looks for due links when nothing wakes it sooner.
constexpr milliseconds kTick{1000};
// Due links read per free slot, so that links of a busy host do not block
// the others.
constexpr std::int64_t kReadAhead = 4;

std::int64_t steadyMs() {
  return std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The host a link's check connects to first, in lower case: one check at a
// time goes to it.
std::string hostOf(const dao::DueLink& link) {
  const std::vector<std::string> urls = CandidateUrls(link.SiteLink);
  return urls.empty() ? std::string() : core::AsciiLowered(SiteHost(urls.front()));
}

std::string randomHex() {
  std::random_device source;
  std::string out;
  static constexpr char kHex[] = "0123456789abcdef";
  for (int i = 0; i < 16; ++i) out += kHex[source() & 15];
  return out;
}

}  // namespace

outbound::FetcherOptions FetcherOptionsOf(const settings::linksStruct& settings) {
  outbound::FetcherOptions options;
  options.maxInFlight = static_cast<std::size_t>(settings.CheckConcurrency);
  options.addressRule.allowAll = settings.AllowPrivate == 1;
  web::AddressSet::Parse(settings.PrivateExempt, options.addressRule.exempt);
  options.caFile = settings.CaFile;
  return options;
}

CheckOptions CheckOptionsOf(const settings::linksStruct& settings) {
  CheckOptions options;
  options.userAgent = UserAgent(settings.SiteUrl);
  options.siteHost = SiteHost(settings.SiteUrl);
  return options;
}

namespace {

CheckOptions withOneTimeout(CheckOptions options) {
  options.imageSharesTimeout = true;
  return options;
}

}  // namespace

Scheduler::Scheduler(const settings::linksStruct& settings, const dao::OutboxChannels* outbox)
    : settings_(settings),
      rules_{settings.CheckHours * settings.CheckPeriod * 1000, settings.HideAfterFailures, outbox},
      checkOptions_(CheckOptionsOf(settings)),
      checkNowOptions_(withOneTimeout(checkOptions_)),
      fetcher_(FetcherOptionsOf(settings)),
      claimPrefix_(randomHex()) {}

Scheduler::~Scheduler() { Stop(); }

void Scheduler::Start() {
  thread_ = std::thread([this] { run(); });
}

void Scheduler::BeginStop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  fetcher_.Stop();
}

void Scheduler::Stop() {
  BeginStop();
  if (thread_.joinable()) thread_.join();
}

void Scheduler::run() {
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      wake_.wait_for(lock, kTick, [this] { return stopping_ || !finished_.empty(); });
      if (stopping_) break;
    }
    tick();
  }
  // The checks in flight have ended unrecorded: their links are free for
  // another server at once rather than when the claims expire.
  if (core::Error err = sql::RunSync(dao::ReleaseClaims(claimPrefix_))) logFailure(err);
}

void Scheduler::tick() {
  bool recorded = false;
  for (;;) {
    finished done;
    {
      std::lock_guard lock(mutex_);
      if (finished_.empty()) break;
      done = std::move(finished_.front());
      finished_.pop_front();
    }
    busyHosts_.erase(done.host);
    --inFlight_;
    if (done.record.outcome == kStopped) continue;
    bool written = false;
    if (core::Error err = sql::RunSync(RecordCheck(rules_, done.link.ID, done.claim, done.record, written)))
      logFailure(err);
    recorded = true;
  }
  if (recorded) {
    if (core::Error err = sql::RunSync(RefreshFailingCount())) return logFailure(err);
  }
  startDue();
}

void Scheduler::startDue() {
  const std::size_t slots = static_cast<std::size_t>(settings_.CheckConcurrency);
  if (inFlight_ >= slots) return;
  if (core::Error err = sql::RunSync(dao::AddMissingLinkChecks(rules_.intervalMs))) return logFailure(err);
  std::vector<dao::DueLink> due;
  const auto readAhead = static_cast<std::int64_t>(slots - inFlight_) * kReadAhead;
  if (core::Error err = sql::RunSync(dao::QueryDueLinks(readAhead, due))) return logFailure(err);
  for (dao::DueLink& link : due) {
    if (inFlight_ >= slots) break;
    std::string host = hostOf(link);
    if (busyHosts_.contains(host)) continue;
    const std::string claim = nextClaim();
    bool won = false;
    // A lost claim, a cluster's conflict included, leaves the link to the winner.
    if (sql::RunSync(dao::ClaimLink(link.ID, claim, won)) || !won) continue;
    busyHosts_.insert(host);
    ++inFlight_;
    CheckTarget target{link.SiteLink, link.ImgLink};
    Check(fetcher_, checkOptions_, std::move(target), [this, link, claim, host = std::move(host)](CheckRecord result) {
      {
        std::lock_guard lock(mutex_);
        finished_.push_back({link, claim, host, std::move(result)});
      }
      wake_.notify_all();
    });
  }
}

core::Awaitable<CheckNowEnd> Scheduler::CheckNow(const dao::DueLink& link) {
  const std::string claim = nextClaim();
  bool won = false;
  if (core::Error err = co_await dao::ClaimLinkNow(link.ID, claim, won)) {
    logFailure(err);
    co_return CheckNowEnd::kFailed;
  }
  if (!won) co_return CheckNowEnd::kBusy;
  const CheckRecord record = co_await core::AwaitCallback<CheckRecord>([&](CheckDone done) {
    Check(fetcher_, checkNowOptions_, CheckTarget{link.SiteLink, link.ImgLink}, std::move(done));
  });
  if (record.outcome == kStopped) {
    // The checker's thread may have released its claims already.
    if (core::Error err = co_await dao::ReleaseClaims(claimPrefix_)) logFailure(err);
    co_return CheckNowEnd::kStopped;
  }
  bool written = false;
  core::Error err = co_await RecordCheck(rules_, link.ID, claim, record, written);
  if (!err) err = co_await RefreshFailingCount();
  if (err) logFailure(err);
  co_return err || !written ? CheckNowEnd::kFailed : CheckNowEnd::kChecked;
}

void Scheduler::logFailure(const core::Error& err) {
  const std::int64_t now = steadyMs();
  std::int64_t last = lastFailureLogMs_;
  if (now - last < 60000 || !lastFailureLogMs_.compare_exchange_strong(last, now)) return;
  logging::Printf("link checker: the database failed ({}); trying again", core::LogValue(err.Message()));
}

std::string Scheduler::nextClaim() { return claimPrefix_ + "-" + std::to_string(++claims_); }

}  // namespace linkcheck
