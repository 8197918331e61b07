/*
 * Runs the periodic work on avatars and the steps shared with an on-demand fetch. The cycle calls
 * claimDue for as many avatars as it has room for, then fetchClaimed for each; that goes through
 * fetched, decoding on a worker and one database write under the claim. Start has to come first,
 * since fetchAndKeep does nothing without a runner. `stopping_` is shared by these paths: once it
 * is set, claiming ends and a finished fetch is dropped unrecorded.
 */
#include "avatars/keeper.hpp"

#include "avatars/sha256.hpp"
#include "core/await_callback.hpp"
#include "core/log_value.hpp"
#include "logging/logging.hpp"
#include "metrics/metrics.hpp"

namespace avatars {

namespace {

using outbound::Outcome;
using std::chrono::milliseconds;

constexpr milliseconds kTick{1000};
// Claims can be lost to others, so more rows are read than there is room for: with room for 4, the
// query asks for 8.
constexpr std::int64_t kReadAhead = 2;
constexpr std::string_view kNotModified = "not_modified";

outbound::FetcherOptions fetcherOptionsOf(const settings::avatarsStruct& settings) {
  outbound::FetcherOptions options;
  options.maxInFlight = static_cast<std::size_t>(settings.Concurrency);
  options.addressRule.allowAll = settings.AllowPrivate == 1;
  core::AddressSet::Parse(settings.PrivateExempt, options.addressRule.exempt);
  options.caFile = settings.CaFile;
  return options;
}

// The fetch's word when it brought no image to decode; empty when it did.
std::string fetchWord(const outbound::FetchResult& result) {
  if (result.outcome == Outcome::kOk && !result.bodyCut) return {};
  if (result.outcome == Outcome::kNotModified) return std::string(kNotModified);
  return std::string(outbound::OutcomeWord(result.outcome));
}

}  // namespace

// The cycle's callbacks capture `this`, so the keeper must outlive the cycle; nothing runs until
// Start spawns it.
Keeper::Keeper(const settings::avatarsStruct& settings, const image::ImageApi& images)
    : settings_(settings),
      sizes_(settings::AvatarSizes(settings.Sizes)),
      images_(images),
      intervalMs_(settings.RefreshDays * settings.Period * 1000),
      fetcher_(fetcherOptionsOf(settings)) {
  cycle_.concurrency = static_cast<std::size_t>(settings.Concurrency);
  cycle_.idle = kTick;
  cycle_.expiry = milliseconds(dao::kAvatarClaimMs);
  cycle_.claim = [this](std::size_t room, milliseconds expiry, std::vector<claimed>& out) {
    return claimDue(room, expiry, out);
  };
  cycle_.run = [this](claimed unit) { return fetchClaimed(std::move(unit)); };
  cycle_.release = [this] { return releaseClaims(); };
}

Keeper::~Keeper() { BeginStop(); }

// `wake_` has to exist before the cycle is spawned, because the cycle holds a reference to it. The
// first count fills the gauge without waiting for a fetch.
void Keeper::Start(background::Runner& runner) {
  runner_ = &runner;
  wake_ = std::make_unique<background::Signal>(runner.Loop());
  runner.Spawn(countKept());
  runner.Spawn(background::RunClaimCycle(cycle_, *wake_, stopping_));
}

void Keeper::BeginStop() {
  // The flag is raised before the wake, so that a cycle woken by it sees the stop. Before Start
  // there is no signal to notify.
  stopping_ = true;
  if (wake_) wake_->Notify();
  fetcher_.Stop();
}

// Missing rows are added before the query, so that they can be among the due ones it finds. A
// database error here ends the round, while a failed single claim just moves on to the next
// avatar.
core::Awaitable<core::Error> Keeper::claimDue(std::size_t room, milliseconds expiry, std::vector<claimed>& out) {
  if (core::Error err = co_await dao::AddMissingAvatarFetches()) {
    logFailure(err);
    co_return err;
  }
  std::vector<dao::DueAvatar> due;
  if (core::Error err =
          co_await dao::QueryDueAvatars(static_cast<std::int64_t>(room) * kReadAhead, sizes_.back(), due)) {
    logFailure(err);
    co_return err;
  }
  for (dao::DueAvatar& avatar : due) {
    if (out.size() >= room || stopping_) break;
    std::string claim = nextClaim();
    bool won = false;
    // A lost claim, a cluster's conflict included, leaves the avatar to the winner.
    if (co_await dao::ClaimAvatar(avatar.ID, claim, expiry.count(), won) || !won) continue;
    out.push_back({std::move(avatar), std::move(claim)});
  }
  co_return core::Error{};
}

// `unit` is taken by value: fetchAndKeep holds references to its avatar and claim while suspended,
// and this coroutine's frame keeps them alive.
core::Awaitable<void> Keeper::fetchClaimed(claimed unit) {
  bool written = false;
  co_await fetchAndKeep(unit.avatar, unit.claim, written);
}

core::Awaitable<outbound::FetchResult> Keeper::fetched(const dao::DueAvatar& avatar) {
  outbound::FetchRequest request;
  request.url = avatar.ImgLink;
  request.bodyCap = static_cast<std::size_t>(settings_.MaxBytes);
  // The validators kept from an earlier fetch make the request conditional, so an unchanged image
  // can end as not modified, with nothing to decode.
  request.ifNoneMatch = avatar.ETag;
  request.ifModifiedSince = avatar.LastModified;
  co_return co_await core::AwaitCallback<outbound::FetchResult>(
      [&](outbound::Fetcher::Completion done) { fetcher_.Submit(std::move(request), std::move(done)); });
}

core::Awaitable<std::string> Keeper::fetchAndKeep(const dao::DueAvatar& avatar, const std::string& claim,
                                                  bool& written) {
  // Cleared first, so that each early return below leaves the caller with false.
  written = false;
  background::Runner* const runner = runner_;
  if (runner == nullptr) co_return std::string();  // not started yet: nothing to decode on
  outbound::FetchResult result = co_await fetched(avatar);
  // Nothing is written on a stop; the claim stays held until releaseClaims or its expiry frees it.
  if (result.outcome == Outcome::kStopped || stopping_) co_return std::string();
  // When the fetch already has a word, the write goes out with no images and no validators.
  dao::AvatarFetchWrite write{avatar.ID, claim, avatar.ImgLink, fetchWord(result), {}, {}, {}};
  if (write.Outcome.empty()) {
    // Decoded on a worker, never on the loop; the cycle bounds how many at once.
    const image::AvatarOptions options{sizes_, settings_.MaxPixels};
    // The worker's lambda takes the body by reference; it lives in this frame, which stays
    // suspended until the worker is done.
    const std::string body = std::move(result.body);
    const image::Avatars made =
        co_await runner->OnWorker([this, &body, &options] { return images_.make(body, options); });
    write.Outcome = std::string(image::AvatarOutcomeWord(made.outcome));
    // Results match `sizes_` index for index: the first image belongs to the first size. A decode
    // that made none leaves the list empty.
    for (std::size_t i = 0; i < made.webp.size(); ++i) {
      write.Images.push_back({sizes_[i], Sha256Hex(made.webp[i]), made.webp[i]});
    }
    write.ETag = result.headers.etag;
    write.LastModified = result.headers.lastModified;
  }
  metrics::ObserveAvatarFetch(write.Outcome);
  if (core::Error err = co_await dao::WriteAvatarFetch(write, intervalMs_, written)) {
    logFailure(err);
    co_return std::string();
  }
  // A result without images, such as not modified, skips the recount.
  if (!write.Images.empty()) co_await countKept();
  co_return write.Outcome;
}

// Counts by the last size in the list; when the query fails, the gauge keeps its earlier value.
core::Awaitable<void> Keeper::countKept() {
  std::int64_t kept = 0;
  if (core::Error err = co_await dao::CountKeptAvatars(sizes_.back(), kept)) {
    logFailure(err);
    co_return;
  }
  metrics::SetAvatarsKept(kept);
}

// Releases by the keeper's claim prefix, so the claims it holds need no list of their own.
core::Awaitable<void> Keeper::releaseClaims() {
  if (core::Error err = co_await dao::ReleaseAvatarClaims(claims_.Prefix())) logFailure(err);
}

void Keeper::logFailure(const core::Error& err) {
  // Failures that are not due for a line are dropped, which keeps an outage from filling the log.
  if (!failureLines_.Due()) return;
  logging::Printf("avatar keeper: the database failed ({}); trying again", core::LogValue(err.Message()));
}

std::string Keeper::nextClaim() { return claims_.Next(); }

}  // namespace avatars
