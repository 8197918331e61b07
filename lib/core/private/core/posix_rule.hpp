#pragma once

// A zone given as a POSIX rule ("CST-8", "CET-1CEST,M3.5.0,M10.5.0/3"), read
// and evaluated exactly as the C library reads TZ, quirks included: what it
// cannot read falls back as it does (unreadable offsets to UTC, a missing
// daylight offset to one hour ahead, missing dates to the United States'
// rule), and it places the changes of years up to 1970 from 1970-01-01.

#include <array>
#include <cstdint>
#include <string_view>

namespace core {

class PosixRule {
 public:
  // Never fails: text that is not a rule reads as UTC.
  static PosixRule Parse(std::string_view text);

  // Offset from UTC, in seconds east, at the instant.
  std::int32_t OffsetAt(std::int64_t unixSeconds) const;

  // The instants in UTC year `year` at which daylight time starts and ends.
  struct Changes {
    std::int64_t start;
    std::int64_t end;
  };
  Changes ChangesIn(std::int64_t year) const;

  bool HasDaylightTime() const { return rules_[0].offset != rules_[1].offset; }
  // The rule names a daylight time but gives no dates: the zone file
  // "posixrules" supplies them when there is one.
  bool WantsDefaultDates() const { return wantsDefaultDates_; }
  std::int32_t StandardOffset() const { return rules_[0].offset; }
  std::int32_t DaylightOffset() const { return rules_[1].offset; }

 private:
  // rules_[0] is standard time with the change that ends it (daylight
  // time's start); rules_[1] daylight time with the change that ends it. A
  // change's time of day is read on the clock of the time it ends.
  struct Rule {
    enum class Kind { kDayOfYear, kJulianDay, kWeekdayOfMonth };
    Kind kind = Kind::kDayOfYear;  // n (0..365), Jn (1..365), Mm.w.d
    int month = 0;
    int week = 0;
    int day = 0;
    std::int32_t timeOfDay = 0;  // seconds after local midnight
    std::int32_t offset = 0;     // seconds east of UTC
  };

  std::int64_t ChangeIn(const Rule& rule, std::int64_t year) const;

  std::array<Rule, 2> rules_{};
  bool wantsDefaultDates_ = false;

  friend class PosixRuleReader;
};

}  // namespace core
