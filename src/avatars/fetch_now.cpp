/*
 * Fetches one link's avatar on demand: it looks the link up, claims it under a fresh name, then
 * goes through the same fetchAndKeep as the periodic cycle and turns what comes back into an end
 * for the caller.
 */
#include "avatars/keeper.hpp"

namespace avatars {

core::Awaitable<FetchNowEnd> Keeper::FetchNow(std::int64_t linkID, std::string& outcome) {
  std::vector<dao::DueAvatar> found;
  if (core::Error err = co_await dao::QueryAvatarOf(linkID, sizes_.back(), found)) {
    logFailure(err);
    co_return FetchNowEnd::kFailed;
  }
  if (found.empty()) co_return FetchNowEnd::kNotShown;
  const std::string claim = nextClaim();
  bool won = false;
  if (core::Error err = co_await dao::ClaimAvatarNow(linkID, claim, won)) {
    logFailure(err);
    co_return FetchNowEnd::kFailed;
  }
  if (!won) co_return FetchNowEnd::kBusy;
  bool written = false;
  outcome = co_await fetchAndKeep(found.front(), claim, written);
  // Tested before `written`, so a stop during the fetch reports kStopped even when the result was
  // recorded.
  if (stopping_) {
    // The keeper may have released its claims already.
    co_await releaseClaims();
    co_return FetchNowEnd::kStopped;
  }
  co_return written ? FetchNowEnd::kFetched : FetchNowEnd::kFailed;
}

}  // namespace avatars
