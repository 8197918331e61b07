#pragma once

// Proleptic Gregorian calendar arithmetic on days since 1970-01-01.

#include <cstdint>

namespace core::civil {

struct Date {
  std::int64_t year;
  int month;  // 1..12
  int day;    // 1..31
};

constexpr bool IsLeapYear(std::int64_t year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

constexpr std::int64_t FloorDiv(std::int64_t a, std::int64_t b) { return a / b - (a % b != 0 && (a < 0) != (b < 0)); }

// Days from 1970-01-01 to a date; days past the month's end run on into the
// next month, and months past December into the next year.
constexpr std::int64_t DaysFromCivil(std::int64_t year, int month, int day) {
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

constexpr Date CivilFromDays(std::int64_t days) {
  days += 719468;
  const std::int64_t era = FloorDiv(days, 146097);
  const std::int64_t dayOfEra = days - era * 146097;
  const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const std::int64_t shifted = (5 * dayOfYear + 2) / 153;  // March is 0
  const int day = static_cast<int>(dayOfYear - (153 * shifted + 2) / 5 + 1);
  const int month = static_cast<int>(shifted < 10 ? shifted + 3 : shifted - 9);
  return Date{yearOfEra + era * 400 + (month <= 2), month, day};
}

// The calendar year (UTC) that holds the instant.
constexpr std::int64_t YearOf(std::int64_t unixSeconds) { return CivilFromDays(FloorDiv(unixSeconds, 86400)).year; }

constexpr std::int64_t YearStart(std::int64_t year) { return DaysFromCivil(year, 1, 1) * 86400; }

}  // namespace core::civil
