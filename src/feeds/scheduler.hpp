#pragma once

// The feed fetcher: on the background runner it claims due feeds of the
// shown links, fetches them through its own outbound fetcher (one at a time
// per host), reads them on the runner's workers and stores their posts. The
// request loops never wait on it.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "background/claim_cycle.hpp"
#include "background/claim_names.hpp"
#include "background/host_claims.hpp"
#include "background/runner.hpp"
#include "background/signal.hpp"
#include "dao/feeds.hpp"
#include "feeds/fetch_feed.hpp"
#include "feeds/fetch_rules.hpp"
#include "outbound/fetcher.hpp"
#include "settings/feeds_section.hpp"

namespace feeds {

// How an operator's "fetch now" ended.
enum class FetchNowEnd {
  kFetched,  // fetched and recorded
  kUnknown,  // no shown link has the id
  kBusy,     // a live claim (a fetch under way here or on another server) holds the feed
  kStopped,  // the server is stopping: nothing recorded
  kFailed,   // the database failed
};

class Scheduler {
 public:
  // `siteUrl`: the blog's address, named in the User-Agent (may be empty).
  Scheduler(const settings::feedsStruct& settings, const std::string& siteUrl);
  ~Scheduler();
  Scheduler(const Scheduler&) = delete;
  Scheduler& operator=(const Scheduler&) = delete;

  // Claims due feeds, fetches and records them on `runner`'s loop, until the stop.
  void Start(background::Runner& runner);
  // Fetches the feed of shown link `linkID` now, whatever its due time, and
  // records the result; the calling loop is free meanwhile. Only once started.
  core::Awaitable<FetchNowEnd> FetchNow(std::int64_t linkID);

  // Ends the fetches in flight (not recorded) and the claiming, which then
  // releases this server's claims on the runner; quick, safe from any thread.
  void BeginStop();

 private:
  using claimed = background::HostClaimed<dao::DueFeed>;

  core::Awaitable<core::Error> claimDue(std::size_t room, std::chrono::milliseconds expiry, std::vector<claimed>& out);
  core::Awaitable<void> fetchClaimed(claimed unit);
  // Fetches and records `feed` under `claim`; false when it was not recorded.
  // On any loop: it touches no state of the runner's loop.
  core::Awaitable<bool> fetchAndRecord(const dao::DueFeed& feed, const std::string& claim);
  core::Awaitable<core::Error> refreshFailingCount();
  core::Awaitable<void> releaseClaims();
  void logFailure(const core::Error& err);

  const settings::feedsStruct settings_;
  const ScheduleRules schedule_;
  const KeepRules keep_;
  const FetchOptions options_;
  outbound::Fetcher fetcher_;
  background::ClaimCycle<claimed> cycle_;
  std::atomic<background::Runner*> runner_ = nullptr;  // once started
  std::unique_ptr<background::Signal> wake_;           // on the runner's loop, once started
  std::atomic<bool> stopping_ = false;
  // On the runner's loop only.
  std::set<std::string> busyHosts_;
  bool recordedSinceCount_ = false;
  std::chrono::steady_clock::time_point lastPrune_{};
  background::ClaimNames claims_;
  background::FailureLines failureLines_;
};

}  // namespace feeds
