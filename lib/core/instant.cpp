#include "core/instant.hpp"

#include <chrono>
#include <ctime>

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

Instant FromLocal(const DateTime& local) {
  std::tm parts{};
  parts.tm_year = local.year - 1900;
  parts.tm_mon = local.month - 1;
  parts.tm_mday = local.day;
  parts.tm_hour = local.hour;
  parts.tm_min = local.minute;
  parts.tm_sec = local.second;
  parts.tm_isdst = -1;  // let the zone rules decide
  const std::time_t seconds = std::mktime(&parts);
  return Instant{static_cast<std::int64_t>(seconds), local.nanos};
}

namespace {

// ".25" for 250'000'000 ns with `digits` 9; empty for 0.
std::string Fraction(std::int32_t value, int digits) {
  if (value == 0) return {};
  std::string text = fmt::format(".{:0{}}", value, digits);
  while (text.back() == '0') text.pop_back();
  return text;
}

}  // namespace

std::string FormatRfc3339Local(Instant at) {
  if (at.IsZero()) return "0001-01-01T00:00:00Z";
  int offset = 0;
  const DateTime t = ToLocal(at, &offset);
  std::string text = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}{}", t.year, t.month, t.day, t.hour,
                                 t.minute, t.second, Fraction(t.nanos, 9));
  if (offset == 0) return text + "Z";
  const char sign = offset < 0 ? '-' : '+';
  const int minutes = (offset < 0 ? -offset : offset) / 60;
  return text + fmt::format("{}{:02}:{:02}", sign, minutes / 60, minutes % 60);
}

std::string FormatSqlLocal(Instant at) {
  const DateTime t = ToLocal(at);
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}{}", t.year, t.month, t.day, t.hour, t.minute,
                     t.second, Fraction(t.nanos / 1000, 6));
}

}  // namespace core
