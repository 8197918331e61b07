#pragma once

#include <cstdint>
#include <string>

namespace core {

// A wall-clock reading: calendar date and time of day, without a zone.
struct DateTime {
  int year = 1;
  int month = 1;           // 1..12
  int day = 1;             // 1..31
  int hour = 0;            // 0..23
  int minute = 0;          // 0..59
  int second = 0;          // 0..59
  std::int32_t nanos = 0;  // 0..999'999'999
};

// A point in time, nanosecond precision. The default value is the zero
// instant, 0001-01-01T00:00:00Z.
struct Instant {
  static constexpr std::int64_t kZeroUnixSeconds = -62135596800;

  std::int64_t unixSeconds = kZeroUnixSeconds;
  std::int32_t nanos = 0;  // 0..999'999'999

  bool IsZero() const { return unixSeconds == kZeroUnixSeconds && nanos == 0; }
  friend bool operator==(const Instant&, const Instant&) = default;
  friend auto operator<=>(const Instant&, const Instant&) = default;

  static Instant Now();
};

// The wall clock of `at` in the process's local zone (TZ, read once: see
// core/local_zone.hpp), and the zone's offset from UTC at that instant in
// seconds. Neither conversion takes a lock.
DateTime ToLocal(Instant at, int* utcOffsetSeconds = nullptr);

// The wall clock of `at` in UTC. When the local zone's file counts leap
// seconds (the right/ zones) they are taken off, and one being inserted reads
// :60, as the C library's gmtime does.
DateTime ToUtc(Instant at);

// 0 for Sunday to 6 for Saturday.
int DayOfWeek(const DateTime& t);

// The instant at which the local wall clock reads `local`.
Instant FromLocal(const DateTime& local);

// RFC 3339 in the local zone: 2020-07-03T21:03:07+08:00, a fraction only when
// not zero (trailing zeros dropped), "Z" when the offset is zero. The zero
// instant is written as 0001-01-01T00:00:00Z.
std::string FormatRfc3339Local(Instant at);
// The same text appended to `out`.
void AppendRfc3339Local(std::string& out, Instant at);

// Local date-time text as the database takes it: 2020-07-03 21:03:07 with
// ".ffffff" (microseconds, trailing zeros dropped) when not zero.
std::string FormatSqlLocal(Instant at);

}  // namespace core
