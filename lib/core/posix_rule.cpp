#include "core/posix_rule.hpp"

#include <cctype>
#include <cstdint>

#include "core/civil.hpp"

namespace core {

namespace {

constexpr std::int64_t kSecondsPerDay = 86400;

// Days before each month (index 1..12 is the month; 13 ends the year).
constexpr int kDaysBeforeMonth[2][14] = {{0, 0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365},
                                         {0, 0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366}};

}  // namespace

// Reads TZ's rule syntax one piece at a time, each piece as lenient as the C
// library's reader (its numbers are scanf's %hu).
class PosixRuleReader {
 public:
  explicit PosixRuleReader(std::string_view text) : text_(text) {}

  PosixRule Read() {
    PosixRule rule;
    if (!Name() || !Offset(rule, 0)) return PosixRule{};
    if (AtEnd()) {
      rule.rules_[1].offset = rule.rules_[0].offset;
      return rule;
    }
    if (Name()) {
      Offset(rule, 1);
      rule.wantsDefaultDates_ = AtEnd() || (Peek() == ',' && pos_ + 1 == text_.size());
    }
    if (Change(rule.rules_[0], true)) Change(rule.rules_[1], false);
    return rule;
  }

 private:
  bool AtEnd() const { return pos_ >= text_.size(); }
  char Peek(std::size_t ahead = 0) const { return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : '\0'; }
  static bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
  static bool IsDigit(char c) { return c >= '0' && c <= '9'; }

  // Three or more letters, or <...> around three or more of [A-Za-z0-9+-].
  bool Name() {
    std::size_t end = pos_;
    while (end < text_.size() && IsAsciiLetter(text_[end])) ++end;
    if (end - pos_ >= 3) {
      pos_ = end;
      return true;
    }
    if (Peek() != '<') return false;
    end = pos_ + 1;
    while (end < text_.size() &&
           (IsAsciiLetter(text_[end]) || IsDigit(text_[end]) || text_[end] == '+' || text_[end] == '-')) {
      ++end;
    }
    if (end >= text_.size() || text_[end] != '>' || end - pos_ - 1 < 3) return false;
    pos_ = end + 1;
    return true;
  }

  // scanf's %hu at `at`: blanks, a sign, digits; the value wraps at 16 bits.
  bool UnsignedShort(std::size_t& at, unsigned& value) const {
    std::size_t i = at;
    while (i < text_.size() && std::isspace(static_cast<unsigned char>(text_[i]))) ++i;
    bool negative = false;
    if (i < text_.size() && (text_[i] == '+' || text_[i] == '-')) negative = text_[i++] == '-';
    if (i >= text_.size() || !IsDigit(text_[i])) return false;
    std::uint64_t number = 0;
    for (; i < text_.size() && IsDigit(text_[i]); ++i) {
      number = number > (UINT64_MAX - 9) / 10 ? UINT64_MAX : number * 10 + static_cast<unsigned>(text_[i] - '0');
    }
    if (negative && number != UINT64_MAX) number = 0 - number;
    value = static_cast<std::uint16_t>(number);
    at = i;
    return true;
  }

  // "%hu%n:%hu%n:%hu%n": up to three fields; returns how many were read and
  // moves past the last one read.
  int Clock(unsigned (&fields)[3]) {
    std::size_t at = pos_;
    int read = 0;
    while (read < 3) {
      if (read > 0 && (at >= text_.size() || text_[at] != ':')) break;
      std::size_t next = at + (read > 0 ? 1 : 0);
      if (!UnsignedShort(next, fields[read])) break;
      at = next;
      ++read;
    }
    pos_ = at;
    return read;
  }

  // [+-]hh[:mm[:ss]], west of UTC when positive. A daylight time without
  // one is an hour ahead of standard time.
  bool Offset(PosixRule& rule, int which) {
    const char c = Peek();
    if (which == 0 && (AtEnd() || (c != '+' && c != '-' && !IsDigit(c)))) return false;
    std::int32_t sign = -1;
    if (c == '+' || c == '-') {
      sign = c == '-' ? 1 : -1;
      ++pos_;
    }
    unsigned fields[3] = {0, 0, 0};
    if (Clock(fields) > 0) {
      const unsigned hours = fields[0] < 24 ? fields[0] : 24;
      const unsigned minutes = fields[1] < 59 ? fields[1] : 59;
      const unsigned seconds = fields[2] < 59 ? fields[2] : 59;
      rule.rules_[which].offset = sign * static_cast<std::int32_t>(hours * 3600 + minutes * 60 + seconds);
      return true;
    }
    if (which == 0) {
      rule.rules_[0].offset = 0;
      return false;
    }
    rule.rules_[1].offset = rule.rules_[0].offset + 3600;
    return true;
  }

  // ",date[/time]"; no date at all is the United States' rule.
  bool Change(PosixRule::Rule& rule, bool start) {
    using Kind = PosixRule::Rule::Kind;
    if (Peek() == ',') ++pos_;
    const char c = Peek();
    if (c == 'J' || IsDigit(c)) {
      rule.kind = c == 'J' ? Kind::kJulianDay : Kind::kDayOfYear;
      if (c == 'J' && !IsDigit(Peek(1))) return false;
      if (c == 'J') ++pos_;
      std::uint64_t day = 0;
      while (IsDigit(Peek())) {
        day = day > 1000 ? day : day * 10 + static_cast<unsigned>(Peek() - '0');
        ++pos_;
      }
      if (day > 365 || (rule.kind == Kind::kJulianDay && day == 0)) return false;
      rule.day = static_cast<int>(day);
    } else if (c == 'M') {
      rule.kind = Kind::kWeekdayOfMonth;
      ++pos_;
      if (!MonthWeekDay(rule)) return false;
    } else if (AtEnd()) {
      rule.kind = Kind::kWeekdayOfMonth;
      rule.month = start ? 3 : 11;
      rule.week = start ? 2 : 1;
      rule.day = 0;
    } else {
      return false;
    }
    if (!AtEnd() && Peek() != '/' && Peek() != ',') return false;
    if (Peek() != '/') {
      rule.timeOfDay = 2 * 3600;
      return true;
    }
    ++pos_;
    if (AtEnd()) return false;
    const bool negative = Peek() == '-';
    if (negative) ++pos_;
    unsigned fields[3] = {2, 0, 0};
    Clock(fields);
    rule.timeOfDay = (negative ? -1 : 1) * static_cast<std::int32_t>(fields[0] * 3600 + fields[1] * 60 + fields[2]);
    return true;
  }

  // "m.w.d" after the M, each field as %hu, then checked.
  bool MonthWeekDay(PosixRule::Rule& rule) {
    unsigned fields[3] = {0, 0, 0};
    std::size_t at = pos_;
    for (int i = 0; i < 3; ++i) {
      if (i > 0) {
        if (at >= text_.size() || text_[at] != '.') return false;
        ++at;
      }
      if (!UnsignedShort(at, fields[i])) return false;
      (i == 0 ? rule.month : i == 1 ? rule.week : rule.day) = static_cast<int>(fields[i]);
    }
    pos_ = at;
    return rule.month >= 1 && rule.month <= 12 && rule.week >= 1 && rule.week <= 5 && rule.day <= 6;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

PosixRule PosixRule::Parse(std::string_view text) { return PosixRuleReader(text).Read(); }

// Midnight UTC of the change's day, then its time of day on the clock of the
// time it ends. Years up to 1970 start from 1970-01-01, as in the C library.
std::int64_t PosixRule::ChangeIn(const Rule& rule, std::int64_t year) const {
  std::int64_t at = year > 1970 ? civil::YearStart(year) : 0;
  const bool leap = civil::IsLeapYear(year);
  switch (rule.kind) {
    case Rule::Kind::kJulianDay:
      at += (rule.day - 1) * kSecondsPerDay;
      if (rule.day >= 60 && leap) at += kSecondsPerDay;
      break;
    case Rule::Kind::kDayOfYear:
      at += rule.day * kSecondsPerDay;
      break;
    case Rule::Kind::kWeekdayOfMonth: {
      const int month = rule.month >= 1 && rule.month <= 12 ? rule.month : 1;
      const int* before = &kDaysBeforeMonth[leap ? 1 : 0][month];
      at += before[0] * kSecondsPerDay;
      // Zeller's congruence: the weekday of the month's first day.
      const int shiftedMonth = (month + 9) % 12 + 1;
      const std::int64_t y = month <= 2 ? year - 1 : year;
      const std::int64_t century = y / 100;
      const std::int64_t inCentury = y % 100;
      std::int64_t firstWeekday =
          ((26 * shiftedMonth - 2) / 10 + 1 + inCentury + inCentury / 4 + century / 4 - 2 * century) % 7;
      if (firstWeekday < 0) firstWeekday += 7;
      std::int64_t day = rule.day - firstWeekday;
      if (day < 0) day += 7;
      for (int week = 1; week < rule.week; ++week) {
        if (day + 7 >= before[1] - before[0]) break;
        day += 7;
      }
      at += day * kSecondsPerDay;
      break;
    }
  }
  return at - rule.offset + rule.timeOfDay;
}

PosixRule::Changes PosixRule::ChangesIn(std::int64_t year) const {
  return Changes{ChangeIn(rules_[0], year), ChangeIn(rules_[1], year)};
}

// A start after the end in the same year is a southern zone: daylight time
// runs over the new year.
std::int32_t PosixRule::OffsetAt(std::int64_t unixSeconds) const {
  if (!HasDaylightTime()) return rules_[0].offset;
  const Changes c = ChangesIn(civil::YearOf(unixSeconds));
  const bool daylight = c.start > c.end ? (unixSeconds < c.end || unixSeconds >= c.start)
                                        : (unixSeconds >= c.start && unixSeconds < c.end);
  return rules_[daylight ? 1 : 0].offset;
}

}  // namespace core
