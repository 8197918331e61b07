#include "core/instant.hpp"

#include <algorithm>
#include <ctime>
#include <iterator>

#include <fmt/compile.h>
#include <fmt/format.h>

#include "core/civil.hpp"
#include "core/digits.hpp"
#include "core/zone_lookup.hpp"

namespace core {

Instant Instant::Now() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return Instant{static_cast<std::int64_t>(now.tv_sec), static_cast<std::int32_t>(now.tv_nsec)};
}

namespace {

// The wall clock `ahead` seconds ahead of UTC at `at`, showing `leapSeconds`
// as :60 (and beyond).
DateTime WallClock(Instant at, std::int64_t ahead, int leapSeconds) {
  const std::int64_t wall = at.unixSeconds + ahead;
  const std::int64_t days = civil::FloorDiv(wall, 86400);
  const int secondOfDay = static_cast<int>(wall - days * 86400);
  const civil::Date date = civil::CivilFromDays(days);
  return DateTime{static_cast<int>(date.year),    date.month, date.day, secondOfDay / 3600, secondOfDay / 60 % 60,
                  secondOfDay % 60 + leapSeconds, at.nanos};
}

}  // namespace

DateTime ToLocal(Instant at, int* utcOffsetSeconds) {
  const Zone::Reading reading = LocalZone().ReadingAt(at.unixSeconds);
  if (utcOffsetSeconds != nullptr) *utcOffsetSeconds = reading.offset;
  return WallClock(at, std::int64_t{reading.offset} - reading.leapCorrection, reading.leapSecondsShown);
}

DateTime ToUtc(Instant at) {
  const Zone::Reading reading = LocalZone().ReadingAt(at.unixSeconds);
  return WallClock(at, -std::int64_t{reading.leapCorrection}, reading.leapSecondsShown);
}

int DayOfWeek(const DateTime& t) {
  const std::int64_t fromThursday = civil::DaysFromCivil(t.year, t.month, t.day) + 4;  // 1970-01-01 was one
  return static_cast<int>(fromThursday - civil::FloorDiv(fromThursday, 7) * 7);
}

namespace {

std::int64_t OffsetAt(std::int64_t unixSeconds) { return LocalZone().OffsetAt(unixSeconds); }

}  // namespace

// Not mktime: the C library's mktime re-reads the zone file's status under a
// process-wide lock on every call, which serialises row decoding across all
// connections. Zone offsets lie within 14 hours of UTC, so the offsets at the
// wall clock read as UTC minus and plus 14 hours are those before and after
// any transition near it; a candidate is right when the offset at it is its
// own. Of two right ones (a repeated hour) the earlier wins; with none (a
// skipped hour) the offset before the gap applies and the instant lands after
// it, as with mktime.
Instant FromLocal(const DateTime& local) {
  constexpr std::int64_t kReach = 14 * 3600;
  const std::int64_t wall = civil::DaysFromCivil(local.year, local.month, local.day) * 86400 +
                            std::int64_t{local.hour} * 3600 + std::int64_t{local.minute} * 60 + local.second;
  const std::int64_t before = OffsetAt(wall - kReach);
  const std::int64_t after = OffsetAt(wall + kReach);
  if (before == after) return Instant{wall - before, local.nanos};
  const bool early = OffsetAt(wall - before) == before;
  const bool late = OffsetAt(wall - after) == after;
  std::int64_t seconds = wall - before;
  if (early && late) {
    seconds = std::min(wall - before, wall - after);
  } else if (late) {
    seconds = wall - after;
  }
  return Instant{seconds, local.nanos};
}

namespace {

// Two digits of `value` (0 to 99) at `at`.
void PutTwo(char* at, int value) {
  at[0] = static_cast<char>('0' + value / 10);
  at[1] = static_cast<char>('0' + value % 10);
}

// "YYYY-MM-DD?hh:mm:ss" with `between` between date and time, as the
// compiled format writes it; by hand for the four-digit years (once per
// DATETIME cell of a listing, it is worth it).
void AppendDateTime(std::string& out, const DateTime& t, char between) {
  if (t.year < 0 || t.year > 9999) {
    fmt::format_to(std::back_inserter(out), FMT_COMPILE("{:04}-{:02}-{:02}{}{:02}:{:02}:{:02}"), t.year, t.month, t.day,
                   between, t.hour, t.minute, t.second);
    return;
  }
  char text[19];
  PutTwo(text, t.year / 100);
  PutTwo(text + 2, t.year % 100);
  text[4] = '-';
  PutTwo(text + 5, t.month);
  text[7] = '-';
  PutTwo(text + 8, t.day);
  text[10] = between;
  PutTwo(text + 11, t.hour);
  text[13] = ':';
  PutTwo(text + 14, t.minute);
  text[16] = ':';
  PutTwo(text + 17, t.second);
  out.append(text, sizeof text);
}

}  // namespace

// The formats are compiled: these run once per row of a listing.
void AppendRfc3339Local(std::string& out, Instant at) {
  if (at.IsZero()) {
    out += "0001-01-01T00:00:00Z";
    return;
  }
  int offset = 0;
  const DateTime t = ToLocal(at, &offset);
  AppendDateTime(out, t, 'T');
  AppendFraction(out, static_cast<std::uint64_t>(t.nanos), 9);
  if (offset == 0) {
    out += 'Z';
    return;
  }
  const char sign = offset < 0 ? '-' : '+';
  const int minutes = (offset < 0 ? -offset : offset) / 60;
  char zone[6] = {sign, 0, 0, ':', 0, 0};
  PutTwo(zone + 1, minutes / 60 % 100);  // offsets stay under a day
  PutTwo(zone + 4, minutes % 60);
  out.append(zone, sizeof zone);
}

std::string FormatRfc3339Local(Instant at) {
  std::string text;
  text.reserve(36);
  AppendRfc3339Local(text, at);
  return text;
}

std::string FormatSqlLocal(Instant at) {
  const DateTime t = ToLocal(at);
  std::string text;
  text.reserve(32);
  AppendDateTime(text, t, ' ');
  AppendFraction(text, static_cast<std::uint64_t>(t.nanos / 1000), 6);
  return text;
}

}  // namespace core
