// Local wall clock to instant, checked against the C library's mktime in
// zones with and without transitions, across the hours around them.

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "core/instant.hpp"
#include "../support/libc_time.hpp"
#include "../support/zone_guard.hpp"

namespace {

using testsupport::ZoneGuard;

std::int64_t ByMktime(const core::DateTime& t) { return testsupport::LibcMktime(t); }

struct Window {
  const char* zone;
  core::DateTime from;  // every quarter hour of the following two days
};

// Walks two days in each zone in quarter hours, 192 steps, so that a transition falls inside the
// window rather than at its edge, and compares each wall clock with mktime's answer.
TEST(FromLocal, AgreesWithMktimeAroundTransitions) {
  const Window windows[] = {
      {"UTC", {2020, 7, 3, 0, 0, 0, 0}},
      {"Asia/Shanghai", {2020, 7, 3, 0, 0, 0, 0}},
      {"America/New_York", {2021, 3, 13, 0, 0, 0, 0}},  // spring gap 02:00-03:00
      {"America/New_York", {2021, 11, 6, 0, 0, 0, 0}},  // autumn overlap 01:00-02:00
      {"Europe/Berlin", {2021, 3, 27, 0, 0, 0, 0}},
      {"Europe/Berlin", {2021, 10, 30, 0, 0, 0, 0}},
      {"Australia/Lord_Howe", {2021, 4, 3, 0, 0, 0, 0}},  // half-hour shift
      {"Australia/Lord_Howe", {2021, 10, 2, 0, 0, 0, 0}},
      {"Asia/Kolkata", {1999, 12, 31, 0, 0, 0, 0}},
  };
  for (const Window& w : windows) {
    ZoneGuard zone(w.zone);
    for (int quarter = 0; quarter < 2 * 24 * 4; ++quarter) {
      core::DateTime t = w.from;
      // 96 quarters make a day: step 107 is one day on, 11 / 4 = hour 2, 107 % 4 * 15 = minute 45,
      // which from 13 March in New York lands at 02:45 inside the gap. The Kolkata window runs on
      // to day 32 of December, so the day may pass the month's end.
      t.day += quarter / 96;
      t.hour = quarter % 96 / 4;
      t.minute = quarter % 4 * 15;
      // Odd seconds and nanoseconds show that both survive the conversion; mktime has no part
      // smaller than a second, so nanos is checked by itself below.
      t.second = 7;
      t.nanos = 123;
      const core::Instant got = core::FromLocal(t);
      // ASSERT ends the test at the first wrong instant instead of reporting up to 192 related
      // failures for a zone.
      ASSERT_EQ(got.unixSeconds, ByMktime(t))
          << w.zone << " " << t.year << "-" << t.month << "-" << t.day << " " << t.hour << ":" << t.minute;
      EXPECT_EQ(got.nanos, 123);
    }
  }
}

// mktime's choice in a repeated hour depends on its previous call; ours is
// the first occurrence, always.
TEST(FromLocal, RepeatedHourIsItsFirstOccurrence) {
  struct Case {
    const char* zone;
    core::DateTime local;
    std::int64_t unixSeconds;
  };
  // Berlin shows 02:30 twice that night, at 00:30Z and again an hour later at 1635643800; the
  // smaller number is the one wanted.
  for (const Case& c : {Case{"Europe/Berlin", {2021, 10, 31, 2, 30, 0, 0}, 1635640200},       // 00:30Z, CEST
                        Case{"America/New_York", {2021, 11, 7, 1, 30, 0, 0}, 1636263000}}) {  // 05:30Z, EDT
    ZoneGuard zone(c.zone);
    EXPECT_EQ(core::FromLocal(c.local).unixSeconds, c.unixSeconds) << c.zone;
  }
}

TEST(FromLocal, DaysPastTheMonthRunIntoTheNext) {
  ZoneGuard zone("UTC");
  struct Case {
    core::DateTime local;
    std::int64_t unixSeconds;
  };
  // Under UTC the expected seconds follow from the calendar alone. The cases also cover a real
  // leap day, the second before 1970 as -1, and year 1, whose start is the zero instant's
  // constant.
  for (const Case& c :
       {Case{{2021, 2, 29, 0, 0, 0, 0}, 1614556800},  // 2021-03-01
        Case{{2020, 2, 29, 12, 0, 0, 0}, 1582977600}, Case{{1970, 1, 1, 0, 0, 0, 0}, 0},
        Case{{1969, 12, 31, 23, 59, 59, 0}, -1}, Case{{1, 1, 1, 0, 0, 0, 0}, core::Instant::kZeroUnixSeconds},
        Case{{2000, 12, 31, 23, 59, 59, 0}, 978307199}}) {
    EXPECT_EQ(core::FromLocal(c.local).unixSeconds, c.unixSeconds)
        << c.local.year << "-" << c.local.month << "-" << c.local.day;
  }
}

TEST(FromLocal, RoundTripsThroughToLocal) {
  ZoneGuard zone("Europe/Berlin");
  // Starts at 02:00 local time on 27 March 2021 and crosses the spring change exactly one day in.
  // An autumn window would not round-trip: instants in the second pass of a repeated hour would
  // come back an hour early.
  for (std::int64_t s = 1616806800; s < 1616806800 + 2 * 86400; s += 600) {
    const core::Instant at{s, 5};
    EXPECT_EQ(core::FromLocal(core::ToLocal(at)), at) << s;
  }
}

}  // namespace

namespace {

struct FormatCase {
  const char* zone;
  core::Instant at;
  const char* rfc3339;
  const char* sql;
};

// The RFC 3339 layout keeps up to nine fraction digits and drops trailing zeros; the SQL layout
// stops at six and cuts without rounding, so 1 ns leaves no fraction and .123456789 becomes
// .123456. A zero offset is written as Z.
TEST(Format, LocalTextInBothLayouts) {
  const FormatCase cases[] = {
      {"UTC", {1593781387, 0}, "2020-07-03T13:03:07Z", "2020-07-03 13:03:07"},
      {"UTC", {1593781387, 250'000'000}, "2020-07-03T13:03:07.25Z", "2020-07-03 13:03:07.25"},
      {"UTC", {1593781387, 1}, "2020-07-03T13:03:07.000000001Z", "2020-07-03 13:03:07"},
      {"UTC", {1593781387, 123'456'789}, "2020-07-03T13:03:07.123456789Z", "2020-07-03 13:03:07.123456"},
      {"Asia/Shanghai", {1593781387, 0}, "2020-07-03T21:03:07+08:00", "2020-07-03 21:03:07"},
      {"Asia/Kolkata", {1593781387, 0}, "2020-07-03T18:33:07+05:30", "2020-07-03 18:33:07"},
      {"America/St_Johns", {1593781387, 0}, "2020-07-03T10:33:07-02:30", "2020-07-03 10:33:07"},
      {"UTC", {-31006151995, 0}, "0987-06-15T12:00:05Z", "0987-06-15 12:00:05"},
      {"UTC", {253402300800, 0}, "10000-01-01T00:00:00Z", "10000-01-01 00:00:00"},
  };
  for (const FormatCase& c : cases) {
    ZoneGuard zone(c.zone);
    EXPECT_EQ(core::FormatRfc3339Local(c.at), c.rfc3339) << c.zone;
    EXPECT_EQ(core::FormatSqlLocal(c.at), c.sql) << c.zone;
  }
  // A default Instant is the start of year 1, not of 1970.
  EXPECT_EQ(core::FormatRfc3339Local(core::Instant{}), "0001-01-01T00:00:00Z");
}

}  // namespace
