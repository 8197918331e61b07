#pragma once

// A time zone as offsets from UTC over time, immutable once built, so that
// any number of threads read it at once without a lock.

#include <cstdint>
#include <optional>
#include <vector>

#include "core/posix_rule.hpp"
#include "core/tzif.hpp"

namespace core {

class Zone {
 public:
  Zone() = default;  // UTC
  // Offsets from the rule alone.
  explicit Zone(const PosixRule& rule);
  // The file's transitions, then its footer rule after the last one.
  explicit Zone(const TzifData& data);
  // A rule that gives no dates takes them from the "posixrules" zone file,
  // whose transitions are moved to the rule's own offsets.
  Zone(const TzifData& posixRules, const PosixRule& rule);

  // Offset from UTC, in seconds east, at the instant.
  std::int32_t OffsetAt(std::int64_t unixSeconds) const {
    if (unixSeconds < tableStart_) return ruleBefore_ ? rule_->OffsetAt(unixSeconds) : initialOffset_;
    if (unixSeconds >= tableEnd_) return rule_->OffsetAt(unixSeconds);
    return TableOffsetAt(unixSeconds);
  }

  // What the wall clock shows at an instant: the UTC offset, minus the leap
  // seconds counted by then, plus one for each inserted leap second that the
  // instant is (the wall clock then reads :60).
  struct Reading {
    std::int32_t offset = 0;
    std::int32_t leapCorrection = 0;
    std::int32_t leapSecondsShown = 0;
  };
  Reading ReadingAt(std::int64_t unixSeconds) const;

 private:
  void FromFile(const TzifData& data, std::int64_t lastTransition);
  void Add(std::int64_t from, std::int32_t offset);
  // Spells the rule out as table entries over UTC years, from `from` up
  // to the start of `untilYear`.
  void AddRule(std::int64_t from, std::int64_t untilYear);
  std::int32_t TableOffsetAt(std::int64_t unixSeconds) const;

  // offsets_[i] holds from starts_[i] to starts_[i + 1].
  std::vector<std::int64_t> starts_;
  std::vector<std::int32_t> offsets_;
  std::int64_t tableStart_ = INT64_MAX;
  std::int64_t tableEnd_ = INT64_MAX;
  std::int32_t initialOffset_ = 0;  // before tableStart_, unless ruleBefore_
  bool ruleBefore_ = false;
  std::optional<PosixRule> rule_;  // after tableEnd_, and before tableStart_ when ruleBefore_
  std::vector<TzifLeap> leaps_;
};

}  // namespace core
