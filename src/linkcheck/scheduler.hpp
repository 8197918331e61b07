#pragma once

// The link checker: a thread of its own that claims due links, checks them
// through its own outbound fetcher and writes what it found. The request
// loops never wait on it.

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
#include "outbound/fetcher.hpp"

namespace linkcheck {

// The fetcher's options from the settings: the address rule (or none with
// links_allow_private), the exempt blocks, the trusted authorities.
outbound::FetcherOptions FetcherOptionsOf(const dao::linksStruct& settings);

// The check's options from the settings.
CheckOptions CheckOptionsOf(const dao::linksStruct& settings);

class Scheduler {
 public:
  explicit Scheduler(const dao::linksStruct& settings);
  ~Scheduler();  // stops and joins
  Scheduler(const Scheduler&) = delete;
  Scheduler& operator=(const Scheduler&) = delete;

  void Start();
  // Ends the checks in flight (not recorded; their claims expire) and tells
  // the thread to end; quick, safe from any thread.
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
  void record(const finished& done);
  void logFailure(const core::Error& err);
  std::string nextClaim();

  const dao::linksStruct settings_;
  const std::int64_t intervalMs_;
  const CheckOptions checkOptions_;
  outbound::Fetcher fetcher_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::deque<finished> finished_;  // guarded by mutex_
  // The thread's own state.
  std::set<std::string> busyHosts_;
  std::size_t inFlight_ = 0;
  std::string claimPrefix_;
  std::uint64_t claims_ = 0;
  std::int64_t lastFailureLogMs_ = -60000;
  std::thread thread_;
};

}  // namespace linkcheck
