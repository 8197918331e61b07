// The server's date-time text read as local wall-clock time.

#include "sql/temporal.hpp"

#include <gtest/gtest.h>

#include "../support/zone_guard.hpp"

namespace {

// The forms refused include a date without its two-digit day, a time without seconds, a T
// separator, a bare trailing dot, month 13, hour 24 and a ten-digit fraction.
TEST(ParseLocalDateTime, RejectsMalformedText) {
  for (const char* text :
       {"", "2020", "2020-07-3", "2020/07/03", "2020-07-03 21:03", "2020-07-03T21:03:07", "2020-07-03 21:03:07.",
        "2020-07-03 21:03:07x", "2020-13-03 21:03:07", "2020-07-03 24:00:00", "2020-07-03 21:03:07.1234567890"}) {
    core::Instant out;
    EXPECT_FALSE(sql::ParseLocalDateTime(text, out)) << text;
  }
}

// The zone is fixed because the text is read as local time. Fractions are scaled to nanoseconds:
// .5 becomes 500000000 and .000001 becomes 1000.
TEST(ParseLocalDateTime, ReadsFractionsAndTheZeroDate) {
  testsupport::ZoneGuard zone("UTC");
  struct Case {
    const char* text;
    core::Instant want;
  };
  for (const Case& c :
       {Case{"2020-07-03 13:03:07", {1593781387, 0}}, Case{"2020-07-03 13:03:07.5", {1593781387, 500000000}},
        Case{"2020-07-03 13:03:07.000001", {1593781387, 1000}}, Case{"2020-07-03", {1593734400, 0}},
        Case{"0000-00-00 00:00:00", {}}, Case{"0000-00-00", {}}}) {
    // Starts away from zero, so the zero date passes only if the parser really writes the default
    // instant.
    core::Instant out{1, 1};
    ASSERT_TRUE(sql::ParseLocalDateTime(c.text, out)) << c.text;
    EXPECT_EQ(out, c.want) << c.text;
  }
}

}  // namespace
