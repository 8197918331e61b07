/*
 * Turns a database date or date-time, written as text, into an instant by checking fixed character
 * positions. ParseLocalDateTime reads the date first and then, if the text goes on, the time and
 * an optional fraction; Fraction relies on Time having proved that 19 characters are there. The
 * fields gather in one core::DateTime, and the caller's value is written only once the whole text
 * has been accepted.
 */
#include "sql/temporal.hpp"

#include <cctype>

namespace sql {

namespace {

// Reads exactly `digits` decimal digits at text[pos].
bool Number(std::string_view text, std::size_t pos, std::size_t digits, int& out) {
  if (pos + digits > text.size()) return false;
  int value = 0;
  for (std::size_t i = pos; i < pos + digits; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    value = value * 10 + (text[i] - '0');
  }
  out = value;
  return true;
}

bool Separator(std::string_view text, std::size_t pos, char expected) {
  return pos < text.size() && text[pos] == expected;
}

bool Date(std::string_view text, core::DateTime& t) {
  return Number(text, 0, 4, t.year) && Separator(text, 4, '-') && Number(text, 5, 2, t.month) &&
         Separator(text, 7, '-') && Number(text, 8, 2, t.day);
}

bool Time(std::string_view text, core::DateTime& t) {
  return Separator(text, 10, ' ') && Number(text, 11, 2, t.hour) && Separator(text, 13, ':') &&
         Number(text, 14, 2, t.minute) && Separator(text, 16, ':') && Number(text, 17, 2, t.second);
}

// ".123456" after the seconds; nanoseconds into t.nanos.
bool Fraction(std::string_view text, core::DateTime& t) {
  if (text.size() == 19) return true;
  if (text[19] != '.' || text.size() == 20 || text.size() > 29) return false;
  std::int32_t nanos = 0;
  std::size_t digits = 0;
  for (std::size_t i = 20; i < text.size(); ++i, ++digits) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    nanos = nanos * 10 + (text[i] - '0');
  }
  // Missing digits count as trailing zeros: ".5" reads as 5 with one digit, and eight more
  // multiplications make it 500000000 nanoseconds.
  for (; digits < 9; ++digits) nanos *= 10;
  t.nanos = nanos;
  return true;
}

bool InRange(const core::DateTime& t) {
  return t.month >= 1 && t.month <= 12 && t.day >= 1 && t.day <= 31 && t.hour <= 23 && t.minute <= 59 && t.second <= 59;
}

}  // namespace

bool ParseLocalDateTime(std::string_view text, core::Instant& out) {
  core::DateTime t;
  if (!Date(text, t)) return false;
  if (text.size() > 10 && !(Time(text, t) && Fraction(text, t))) return false;
  if (text.size() != 10 && text.size() < 19) return false;
  // The all-zero date gives a default instant whatever the time after it says. It is handled
  // before InRange, which would refuse month 0.
  if (t.year == 0 && t.month == 0 && t.day == 0) {
    out = core::Instant{};
    return true;
  }
  if (!InRange(t)) return false;
  out = core::FromLocal(t);
  return true;
}

}  // namespace sql
