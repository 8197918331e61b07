#pragma once

// The link checker: on the background runner it claims due links, checks
// them through its own outbound fetcher and writes what it found. The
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
#include "background/runner.hpp"
#include "background/signal.hpp"
#include "dao/link_checks.hpp"
#include "settings/links_section.hpp"
#include "linkcheck/check.hpp"
#include "linkcheck/record.hpp"
#include "outbound/fetcher.hpp"

namespace linkcheck {

// The fetcher's options from the settings: the address rule (or none with
// links_allow_private), the exempt blocks, the trusted authorities.
outbound::FetcherOptions FetcherOptionsOf(const settings::linksStruct& settings);

// The check's options from the settings.
CheckOptions CheckOptionsOf(const settings::linksStruct& settings);

// How an operator's "check now" ended.
enum class CheckNowEnd {
  kChecked,  // checked and recorded
  kBusy,     // a live claim (a check under way here or on another server) holds the link
  kStopped,  // the server is stopping: nothing recorded
  kFailed,   // the database failed
};

class Scheduler {
 public:
  // `outbox`: the channels of the checker's events; none: no events.
  Scheduler(const settings::linksStruct& settings, const dao::OutboxChannels* outbox);
  ~Scheduler();
  Scheduler(const Scheduler&) = delete;
  Scheduler& operator=(const Scheduler&) = delete;

  // Claims due links, checks and records them on `runner`'s loop, until the stop.
  void Start(background::Runner& runner);
  // Whether its checks judge the backlink to the blog (`site_url` is set).
  bool JudgesBacklinks() const { return !checkOptions_.siteHost.empty(); }
  // Checks `link` now, whatever its due time, on the checker's fetcher, and
  // records the result; the calling loop is free while the fetch runs. The
  // page and the image share one total time-out.
  core::Awaitable<CheckNowEnd> CheckNow(const dao::DueLink& link);

  // Ends the checks in flight (not recorded) and the claiming, which then
  // releases this server's claims on the runner; quick, safe from any thread.
  void BeginStop();

 private:
  // A claimed link, with the claim and the host it holds.
  struct claimed {
    dao::DueLink link;
    std::string claim;
    std::string host;
  };

  core::Awaitable<core::Error> claimDue(std::size_t room, std::chrono::milliseconds expiry, std::vector<claimed>& out);
  core::Awaitable<void> checkClaimed(claimed unit);
  // The check of `link` on the checker's fetcher; the awaiting loop is free meanwhile.
  core::Awaitable<CheckRecord> checked(const CheckOptions& options, const dao::DueLink& link);
  core::Awaitable<void> releaseClaims();
  void logFailure(const core::Error& err);
  std::string nextClaim();

  const settings::linksStruct settings_;
  const RecordRules rules_;
  const CheckOptions checkOptions_;
  const CheckOptions checkNowOptions_;
  outbound::Fetcher fetcher_;
  background::ClaimCycle<claimed> cycle_;
  std::unique_ptr<background::Signal> wake_;  // on the runner's loop, once started
  std::atomic<bool> stopping_ = false;
  // On the runner's loop only.
  std::set<std::string> busyHosts_;
  bool recordedSinceCount_ = false;
  background::ClaimNames claims_;  // of every claim this server makes
  background::FailureThrottle failureLog_;
};

}  // namespace linkcheck
