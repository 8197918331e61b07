/*
 * Supplies the background claim cycle with its callbacks: claimDue picks and claims links,
 * checkClaimed checks and records one, and releaseClaims gives claims back. A claimed link also
 * reserves its host in busyHosts_ until its fetch is over, which keeps the cycle to one check per
 * host at a time. That set has no lock and must stay on the runner's loop, while stopping_ is
 * atomic because BeginStop may come from another thread.
 */
#include "linkcheck/scheduler.hpp"

#include <chrono>
#include <vector>

#include "core/ascii_case.hpp"
#include "core/await_callback.hpp"
#include "core/log_value.hpp"
#include "linkcheck/urls.hpp"
#include "logging/logging.hpp"

namespace linkcheck {

namespace {

using std::chrono::milliseconds;

// How often due links are looked for when nothing wakes the checker sooner.
constexpr milliseconds kTick{1000};
// Due links read per free slot, so that links of a busy host do not block
// the others.
constexpr std::int64_t kReadAhead = 4;

// The host a link's check connects to first, in lower case: one check at a
// time goes to it.
std::string hostOf(const dao::DueLink& link) {
  // The https and http candidates share a host, so the first one is enough. "Blog.Example/a" gives
  // "blog.example"; a port stays part of the key, and links without a host share the empty key.
  const std::vector<std::string> urls = CandidateUrls(link.SiteLink);
  return urls.empty() ? std::string() : core::AsciiLowered(SiteHost(urls.front()));
}

}  // namespace

outbound::FetcherOptions FetcherOptionsOf(const settings::linksStruct& settings) {
  outbound::FetcherOptions options;
  options.maxInFlight = static_cast<std::size_t>(settings.CheckConcurrency);
  options.addressRule.allowAll = settings.AllowPrivate == 1;
  core::AddressSet::Parse(settings.PrivateExempt, options.addressRule.exempt);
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

// Members are initialised in the order the class declares them, so checkOptions_ must stay
// declared before checkNowOptions_, which is built from it. The callbacks capture `this`, so the
// scheduler must outlive the cycle.
Scheduler::Scheduler(const settings::linksStruct& settings, const dao::OutboxChannels* outbox)
    : settings_(settings),
      rules_{settings.CheckHours * settings.CheckPeriod * 1000, settings.HideAfterFailures, outbox},
      checkOptions_(CheckOptionsOf(settings)),
      checkNowOptions_(withOneTimeout(checkOptions_)),
      fetcher_(FetcherOptionsOf(settings)) {
  cycle_.concurrency = static_cast<std::size_t>(settings.CheckConcurrency);
  cycle_.idle = kTick;
  cycle_.expiry = std::chrono::milliseconds(dao::kClaimMs);
  cycle_.claim = [this](std::size_t room, milliseconds expiry, std::vector<claimed>& out) {
    return claimDue(room, expiry, out);
  };
  cycle_.run = [this](claimed unit) { return checkClaimed(std::move(unit)); };
  cycle_.release = [this] { return releaseClaims(); };
}

Scheduler::~Scheduler() { BeginStop(); }

void Scheduler::Start(background::Runner& runner) {
  // Created before the spawn because the cycle is handed a reference to it.
  wake_ = std::make_unique<background::Signal>(runner.Loop());
  runner.Spawn(background::RunClaimCycle(cycle_, *wake_, stopping_));
}

void Scheduler::BeginStop() {
  // Set before the wake-up so that the woken cycle finds the flag already raised; wake_ is still
  // null if Start never ran.
  stopping_ = true;
  if (wake_) wake_->Notify();
  fetcher_.Stop();
}

core::Awaitable<core::Error> Scheduler::claimDue(std::size_t room, milliseconds expiry, std::vector<claimed>& out) {
  if (recordedSinceCount_) {
    if (core::Error err = co_await RefreshFailingCount()) {
      logFailure(err);
      co_return err;
    }
    // Cleared only after a successful recount, so a failed one is tried again at the next claim.
    recordedSinceCount_ = false;
  }
  if (core::Error err = co_await dao::AddMissingLinkChecks(rules_.intervalMs)) {
    logFailure(err);
    co_return err;
  }
  std::vector<dao::DueLink> due;
  // With 3 free slots, 12 rows are read; links of busy hosts are passed over and the loop stops
  // once 3 are claimed.
  if (core::Error err = co_await dao::QueryDueLinks(static_cast<std::int64_t>(room) * kReadAhead, due)) {
    logFailure(err);
    co_return err;
  }
  for (dao::DueLink& link : due) {
    if (out.size() >= room || stopping_) break;
    std::string host = hostOf(link);
    if (busyHosts_.contains(host)) continue;
    std::string claim = nextClaim();
    bool won = false;
    // A lost claim, a cluster's conflict included, leaves the link to the winner.
    if (co_await dao::ClaimLink(link.ID, claim, expiry.count(), won) || !won) continue;
    // Reserved only once the claim is won, so a lost claim does not block the host. This copies
    // the name before the next line moves it.
    busyHosts_.insert(host);
    out.push_back({std::move(link), std::move(claim), std::move(host)});
  }
  co_return core::Error{};
}

core::Awaitable<void> Scheduler::checkClaimed(claimed unit) {
  const CheckRecord record = co_await checked(checkOptions_, unit.link);
  // Comes before the stop test and the database write: the host is free as soon as the fetch ends,
  // and no return path leaves it reserved.
  busyHosts_.erase(unit.host);
  // The claim is left in place here; releaseClaims gives it back.
  if (record.outcome == kStopped) co_return;
  bool written = false;
  if (core::Error err = co_await RecordCheck(rules_, unit.link.ID, unit.claim, record, written)) logFailure(err);
  recordedSinceCount_ = true;
}

core::Awaitable<CheckRecord> Scheduler::checked(const CheckOptions& options, const dao::DueLink& link) {
  // Check copies the options and takes its own target strings, so the fetch does not depend on
  // these references.
  co_return co_await core::AwaitCallback<CheckRecord>([&](CheckDone done) {
    Check(fetcher_, options, CheckTarget{link.SiteLink, link.ImgLink}, std::move(done));
  });
}

// The checks in flight have ended unrecorded: their links are free for
// another server at once rather than when the claims expire.
core::Awaitable<void> Scheduler::releaseClaims() {
  // The prefix is common to the claims this server makes, those of CheckNow included.
  if (core::Error err = co_await dao::ReleaseClaims(claims_.Prefix())) logFailure(err);
}

void Scheduler::logFailure(const core::Error& err) {
  if (!failureLog_.Due()) return;
  logging::Printf("link checker: the database failed ({}); trying again", core::LogValue(err.Message()));
}

std::string Scheduler::nextClaim() { return claims_.Next(); }

}  // namespace linkcheck
