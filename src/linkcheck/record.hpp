#pragma once

// Writing what a check found: the record under its claim, then the hiding of
// a link that keeps failing and the showing again of one that the checker
// hid. The scheduler's checks and the operator's "check now" share it.

#include <cstdint>
#include <string>

#include "core/awaitable.hpp"
#include "core/error.hpp"
#include "linkcheck/check.hpp"

namespace dao {
struct OutboxChannels;
}  // namespace dao

namespace linkcheck {

struct RecordRules {
  std::int64_t intervalMs = 0;                  // until the link's next check
  std::int64_t hideAfterFailures = 0;           // 0: never hidden
  const dao::OutboxChannels* outbox = nullptr;  // none: no events written
};

// Writes `record` (not a stopped one) of link `linkID` checked under
// `claim`; `written` is false when the claim no longer held (another server
// took the link), and then nothing else is written. Counts the check in the
// metrics.
core::Awaitable<core::Error> RecordCheck(const RecordRules& rules, std::int64_t linkID, const std::string& claim,
                                         const CheckRecord& record, bool& written);

// Sets the metrics' count of failing links from the database.
core::Awaitable<core::Error> RefreshFailingCount();

}  // namespace linkcheck
