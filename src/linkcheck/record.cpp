/*
 * Records a finished check through the dao coroutines, first its result under the claim, then any
 * change to whether the link is shown. Each step runs after the one before it succeeded, and the
 * first error ends the sequence and goes to the caller.
 */
#include "linkcheck/record.hpp"

#include <chrono>

#include "dao/link_checks.hpp"
#include "logging/logging.hpp"
#include "metrics/metrics.hpp"

namespace linkcheck {

core::Awaitable<core::Error> RecordCheck(const RecordRules& rules, std::int64_t linkID, const std::string& claim,
                                         const CheckRecord& record, bool& written) {
  // Counted before the claim is tested, so a check whose claim was lost still appears in the
  // metrics.
  metrics::ObserveLinkCheck(record.outcome, std::chrono::milliseconds(record.elapsedMs));
  const dao::CheckWrite write{linkID,           claim,           record.outcome, record.httpStatus, record.finalUrl,
                              record.elapsedMs, record.backlink, record.image};
  if (core::Error err = co_await dao::WriteCheck(write, rules.intervalMs, written)) co_return err;
  if (!written) co_return core::Error();
  bool changed = false;
  if (record.outcome == "ok") {
    if (core::Error err = co_await dao::ShowRecoveredLink(linkID, rules.outbox, changed)) co_return err;
    // A link that was not brought back by this check leaves changed false, so routine successes
    // log nothing.
    if (changed) logging::Printf("link {} answers again: shown again", linkID);
  } else if (rules.hideAfterFailures > 0) {
    if (core::Error err = co_await dao::HideFailingLink(linkID, rules.hideAfterFailures, rules.outbox, changed))
      co_return err;
    if (changed)
      logging::Printf("link {} failed {} checks in a row ({}): hidden", linkID, rules.hideAfterFailures,
                      record.outcome);
  }
  co_return core::Error();
}

core::Awaitable<core::Error> RefreshFailingCount() {
  std::int64_t failing = 0;
  if (core::Error err = co_await dao::CountFailingLinks(failing)) co_return err;
  // Reached after a successful count, so a failed query leaves the metric at its earlier value.
  metrics::SetLinksFailing(failing);
  co_return core::Error();
}

}  // namespace linkcheck
