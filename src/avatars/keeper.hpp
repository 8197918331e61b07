#pragma once

// The avatar keeper: on the background runner it claims the shown links
// whose avatar is due, fetches each image through its own outbound fetcher,
// makes the avatars on the runner's workers and keeps them. The request
// loops never wait on it.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "background/claim_cycle.hpp"
#include "background/claim_names.hpp"
#include "background/runner.hpp"
#include "background/signal.hpp"
#include "dao/avatars.hpp"
#include "image/module.hpp"
#include "outbound/fetcher.hpp"
#include "settings/avatars_section.hpp"

namespace avatars {

// How an operator's "fetch now" ended.
enum class FetchNowEnd {
  kFetched,   // fetched and recorded (the outcome says how it went)
  kNotShown,  // no shown link with an image address has that id
  kBusy,      // a live claim holds the avatar
  kStopped,   // the server is stopping
  kFailed,    // the database failed
};

class Keeper {
 public:
  // `images`: the loaded image module's entry points.
  Keeper(const settings::avatarsStruct& settings, const image::ImageApi& images);
  ~Keeper();
  Keeper(const Keeper&) = delete;
  Keeper& operator=(const Keeper&) = delete;

  // Claims, fetches and keeps on `runner`, until the stop.
  void Start(background::Runner& runner);
  // Fetches the avatar of `linkID` now, whatever its due time; `outcome` is
  // the recorded word with kFetched. The calling loop is free meanwhile.
  core::Awaitable<FetchNowEnd> FetchNow(std::int64_t linkID, std::string& outcome);
  // Ends the fetches in flight (not recorded) and the claiming; quick, from any thread.
  void BeginStop();

  const std::vector<int>& Sizes() const { return sizes_; }

 private:
  struct claimed {
    dao::DueAvatar avatar;
    std::string claim;
  };

  core::Awaitable<core::Error> claimDue(std::size_t room, std::chrono::milliseconds expiry, std::vector<claimed>& out);
  core::Awaitable<void> fetchClaimed(claimed unit);
  // The fetch and the avatars made of it, written under `claim`; the word
  // recorded, or none when the stop ended it or the database failed.
  core::Awaitable<std::string> fetchAndKeep(const dao::DueAvatar& avatar, const std::string& claim, bool& written);
  core::Awaitable<outbound::FetchResult> fetched(const dao::DueAvatar& avatar);
  core::Awaitable<void> releaseClaims();
  core::Awaitable<void> countKept();
  void logFailure(const core::Error& err);
  std::string nextClaim();

  const settings::avatarsStruct settings_;
  const std::vector<int> sizes_;
  const image::ImageApi& images_;
  const std::int64_t intervalMs_;
  outbound::Fetcher fetcher_;
  background::ClaimCycle<claimed> cycle_;
  // Set by Start; an operator's fetch now may come from a request loop before it.
  std::atomic<background::Runner*> runner_ = nullptr;
  std::unique_ptr<background::Signal> wake_;
  std::atomic<bool> stopping_ = false;
  background::ClaimNames claims_;
  background::FailureLines failureLines_;
};

}  // namespace avatars
