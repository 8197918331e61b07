/*
 * Converts between instants and RFC 3339 text with plain calendar arithmetic on days and seconds.
 * Formatting splits the instant into a day number and a second of that day. Parsing checks the
 * fixed-width date and time first, then the fraction reader moves a shared position on to where
 * the zone must begin, and the zone must end the text.
 */
#include "core/rfc3339.hpp"

#include <iterator>

#include <fmt/format.h>

#include "core/civil.hpp"

namespace core {

std::string FormatRfc3339Utc(Instant at) {
  // Floored, so instants before 1970 keep a second of day in 0..86399: -1 is day -1, second 86399,
  // hence 1969-12-31T23:59:59Z.
  const std::int64_t days = civil::FloorDiv(at.unixSeconds, 86400);
  const std::int64_t second = at.unixSeconds - days * 86400;
  const civil::Date date = civil::CivilFromDays(days);
  std::string text = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", date.year, date.month, date.day, second / 3600,
                                 second / 60 % 60, second % 60);
  if (at.nanos != 0) {
    std::string fraction = fmt::format(".{:09}", at.nanos);
    // The nine padded digits keep leading zeros: 50000000 gives ".050000000", cut to ".05".
    fraction.erase(fraction.find_last_not_of('0') + 1);
    text += fraction;
  }
  return text + "Z";
}

namespace {

// Exactly `count` digits at `at` as a number; -1 when they are not there.
int digits(std::string_view text, std::size_t at, std::size_t count) {
  if (text.size() < at + count) return -1;
  int value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return -1;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

bool isDay(int year, int month, int day) {
  constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12 || day < 1) return false;
  return day <= kDays[month - 1] + (month == 2 && civil::IsLeapYear(year) ? 1 : 0);
}

// The fraction after the seconds, if any: its nanoseconds, and `at` moved past it.
bool fraction(std::string_view text, std::size_t& at, std::int32_t& nanos) {
  nanos = 0;
  if (at >= text.size() || text[at] != '.') return true;
  ++at;
  std::size_t count = 0;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at, ++count) {
    // A tenth digit is refused, not rounded, which also keeps the value within 32 bits.
    if (count == 9) return false;
    nanos = nanos * 10 + (text[at] - '0');
  }
  // ".25" reads as 25 with count 2; seven more tenfold steps make 250000000. A point without
  // digits fails below.
  for (std::size_t i = count; i < 9; ++i) nanos *= 10;
  return count > 0;
}

// The zone's offset east of UTC in seconds, which must end the text.
bool offset(std::string_view text, std::size_t at, int& seconds) {
  if (at + 1 == text.size() && (text[at] == 'Z' || text[at] == 'z')) {
    seconds = 0;
    return true;
  }
  // The length is compared first, so the indexes after it stay inside the text.
  if (at + 6 != text.size() || (text[at] != '+' && text[at] != '-') || text[at + 3] != ':') return false;
  const int hours = digits(text, at + 1, 2);
  const int minutes = digits(text, at + 4, 2);
  if (hours < 0 || hours > 23 || minutes < 0 || minutes > 59) return false;
  seconds = (hours * 60 + minutes) * 60 * (text[at] == '-' ? -1 : 1);
  return true;
}

}  // namespace

bool ParseRfc3339(std::string_view text, Instant& out) {
  if (text.size() < 20 || text[4] != '-' || text[7] != '-' || text[13] != ':' || text[16] != ':') return false;
  if (text[10] != 'T' && text[10] != 't' && text[10] != ' ') return false;
  const int year = digits(text, 0, 4);
  const int month = digits(text, 5, 2);
  const int day = digits(text, 8, 2);
  const int hour = digits(text, 11, 2);
  const int minute = digits(text, 14, 2);
  const int second = digits(text, 17, 2);
  // A field that is not all digits arrives as -1; isDay refuses it for month and day.
  if (year < 0 || !isDay(year, month, day) || hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 ||
      second > 59) {
    return false;
  }
  std::size_t at = 19;
  std::int32_t nanos = 0;
  int east = 0;
  if (!fraction(text, at, nanos) || !offset(text, at, east)) return false;
  const std::int64_t wall =
      civil::DaysFromCivil(year, month, day) * 86400 + std::int64_t{hour} * 3600 + std::int64_t{minute} * 60 + second;
  // East is ahead of UTC, so it is subtracted: 01:00+02:00 is 23:00Z the day before.
  out = Instant{wall - east, nanos};
  return true;
}

}  // namespace core
