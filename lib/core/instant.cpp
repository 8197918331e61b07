#include "core/instant.hpp"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <iterator>

#include <fmt/compile.h>
#include <fmt/format.h>

namespace core {

Instant Instant::Now() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return Instant{static_cast<std::int64_t>(now.tv_sec), static_cast<std::int32_t>(now.tv_nsec)};
}

DateTime ToLocal(Instant at, int* utcOffsetSeconds) {
  const std::time_t seconds = static_cast<std::time_t>(at.unixSeconds);
  std::tm parts{};
  localtime_r(&seconds, &parts);
  if (utcOffsetSeconds != nullptr) *utcOffsetSeconds = static_cast<int>(parts.tm_gmtoff);
  return DateTime{parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour,
                  parts.tm_min,         parts.tm_sec,     at.nanos};
}

namespace {

// Days from 1970-01-01 to a proleptic Gregorian date; days past the month's
// end run on into the next month.
std::int64_t DaysFromCivil(std::int64_t year, int month, int day) {
  const std::int64_t fromJanuary = month - 1;
  const std::int64_t years = fromJanuary >= 0 ? fromJanuary / 12 : -((11 - fromJanuary) / 12);
  year += years;
  month = static_cast<int>(fromJanuary - years * 12 + 1);
  if (month <= 2) --year;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const std::int64_t yearOfEra = year - era * 400;
  const std::int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

long OffsetAt(std::int64_t unixSeconds) {
  const std::time_t seconds = static_cast<std::time_t>(unixSeconds);
  std::tm parts{};
  localtime_r(&seconds, &parts);
  return parts.tm_gmtoff;
}

}  // namespace

// Not mktime: glibc's mktime re-reads the zone file's status under a
// process-wide lock on every call, which serialises row decoding across all
// connections. Zone offsets lie within 14 hours of UTC, so the offsets at the
// wall clock read as UTC minus and plus 14 hours are those before and after
// any transition near it; a candidate is right when the offset at it is its
// own. Of two right ones (a repeated hour) the earlier wins; with none (a
// skipped hour) the offset before the gap applies and the instant lands after
// it, as with mktime.
Instant FromLocal(const DateTime& local) {
  constexpr std::int64_t kReach = 14 * 3600;
  const std::int64_t wall = DaysFromCivil(local.year, local.month, local.day) * 86400 +
                            std::int64_t{local.hour} * 3600 + std::int64_t{local.minute} * 60 + local.second;
  const long before = OffsetAt(wall - kReach);
  const long after = OffsetAt(wall + kReach);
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

// ".25" for 250'000'000 ns with `digits` 9, appended to `out`; nothing for 0.
void AppendFraction(std::string& out, std::int32_t value, int digits) {
  if (value == 0) return;
  char text[16];
  for (int i = digits; i > 0; --i, value /= 10) text[i] = static_cast<char>('0' + value % 10);
  text[0] = '.';
  int end = digits;
  while (text[end] == '0') --end;
  out.append(text, static_cast<std::size_t>(end) + 1);
}

}  // namespace

// The formats are compiled: these run once per row of a listing.
std::string FormatRfc3339Local(Instant at) {
  if (at.IsZero()) return "0001-01-01T00:00:00Z";
  int offset = 0;
  const DateTime t = ToLocal(at, &offset);
  std::string text;
  text.reserve(36);
  fmt::format_to(std::back_inserter(text), FMT_COMPILE("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}"), t.year, t.month, t.day,
                 t.hour, t.minute, t.second);
  AppendFraction(text, t.nanos, 9);
  if (offset == 0) return text + "Z";
  const char sign = offset < 0 ? '-' : '+';
  const int minutes = (offset < 0 ? -offset : offset) / 60;
  fmt::format_to(std::back_inserter(text), FMT_COMPILE("{}{:02}:{:02}"), sign, minutes / 60, minutes % 60);
  return text;
}

std::string FormatSqlLocal(Instant at) {
  const DateTime t = ToLocal(at);
  std::string text;
  text.reserve(32);
  fmt::format_to(std::back_inserter(text), FMT_COMPILE("{:04}-{:02}-{:02} {:02}:{:02}:{:02}"), t.year, t.month, t.day,
                 t.hour, t.minute, t.second);
  AppendFraction(text, t.nanos / 1000, 6);
  return text;
}

}  // namespace core
