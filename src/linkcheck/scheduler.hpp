#pragma once

// The link checker: a thread of its own that claims due links, checks them
// through its own outbound fetcher and writes what it found. The request
// loops never wait on it.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "dao/link_checks.hpp"
#include "dao/links_settings.hpp"
#include "linkcheck/check.hpp"
#include "linkcheck/record.hpp"
#include "outbound/fetcher.hpp"

namespace linkcheck {

// The fetcher's options from the settings: the address rule (or none with
// links_allow_private), the exempt blocks, the trusted authorities.
outbound::FetcherOptions FetcherOptionsOf(const dao::linksStruct& settings);

// The check's options from the settings.
CheckOptions CheckOptionsOf(const dao::linksStruct& settings);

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
  Scheduler(const dao::linksStruct& settings, const dao::OutboxChannels* outbox);
  ~Scheduler();  // stops and joins
  Scheduler(const Scheduler&) = delete;
  Scheduler& operator=(const Scheduler&) = delete;

  void Start();
  // Whether its checks judge the backlink to the blog (`site_url` is set).
  bool JudgesBacklinks() const { return !checkOptions_.siteHost.empty(); }
  // Checks `link` now, whatever its due time, on the checker's fetcher, and
  // records the result; the calling loop is free while the fetch runs. The
  // page and the image share one total time-out.
  core::Awaitable<CheckNowEnd> CheckNow(const dao::DueLink& link);

  // Ends the checks in flight (not recorded) and tells the thread to end,
  // which releases this server's claims; quick, safe from any thread.
  void BeginStop();
  // BeginStop, then waits for the thread.
  void Stop();

 private:
  struct finished {
    dao::DueLink link;
    std::string claim;
    std::string host;
    CheckRecord record;
  };

  void run();
  void tick();
  void startDue();
  void logFailure(const core::Error& err);
  std::string nextClaim();

  const dao::linksStruct settings_;
  const RecordRules rules_;
  const CheckOptions checkOptions_;
  const CheckOptions checkNowOptions_;
  outbound::Fetcher fetcher_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::deque<finished> finished_;  // guarded by mutex_
  // The thread's own state.
  std::set<std::string> busyHosts_;
  std::size_t inFlight_ = 0;
  const std::string claimPrefix_;  // of every claim this server makes
  std::atomic<std::uint64_t> claims_ = 0;
  std::atomic<std::int64_t> lastFailureLogMs_ = -60000;
  std::thread thread_;
};

}  // namespace linkcheck
