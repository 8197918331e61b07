/*
 * Checks one link at an operator's request: it claims the link, awaits the fetch on the
 * scheduler's own fetcher and records the result under that claim.
 */
#include "linkcheck/scheduler.hpp"

namespace linkcheck {

core::Awaitable<CheckNowEnd> Scheduler::CheckNow(const dao::DueLink& link) {
  const std::string claim = nextClaim();
  bool won = false;
  if (core::Error err = co_await dao::ClaimLinkNow(link.ID, claim, won)) {
    logFailure(err);
    co_return CheckNowEnd::kFailed;
  }
  if (!won) co_return CheckNowEnd::kBusy;
  const CheckRecord record = co_await checked(checkNowOptions_, link);
  if (record.outcome == kStopped) {
    // The checker may have released its claims already.
    if (core::Error err = co_await dao::ReleaseClaims(claims_.Prefix())) logFailure(err);
    co_return CheckNowEnd::kStopped;
  }
  bool written = false;
  core::Error err = co_await RecordCheck(rules_, link.ID, claim, record, written);
  if (!err) err = co_await RefreshFailingCount();
  if (err) logFailure(err);
  // A claim that no longer held at the write leaves `written` false and also ends as kFailed,
  // without a log line.
  co_return err || !written ? CheckNowEnd::kFailed : CheckNowEnd::kChecked;
}

}  // namespace linkcheck
