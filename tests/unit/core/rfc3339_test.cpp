/*
 * Checks reading RFC 3339 text into an instant and writing it back in UTC. A table of named texts
 * drives the parser through one parameterized test, covering accepted forms and refusals; a second
 * test feeds the formatter's output to the parser, so the two must agree on fractions and on times
 * before 1970.
 */
#include "core/rfc3339.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

// The name becomes the suffix of the generated test's name, so it must be unique and hold just
// letters, digits or underscores. The instant is ignored when ok is false.
struct parseCase {
  std::string name;
  std::string text;
  bool ok;
  core::Instant at;
};

class ParseRfc3339Test : public testing::TestWithParam<parseCase> {};

TEST_P(ParseRfc3339Test, ReadsTheInstantOrRefuses) {
  const parseCase& c = GetParam();
  // Starts from a value that no case expects, so a refused text that still wrote to the output
  // would be noticed.
  core::Instant out{1, 2};
  ASSERT_EQ(core::ParseRfc3339(c.text, out), c.ok);
  const core::Instant expected = c.ok ? c.at : core::Instant{1, 2};
  EXPECT_EQ(out, expected);
}

// The offset is subtracted to reach UTC: 08:33:07-04:30 is 08:33:07 plus 4:30, the same 13:03:07Z
// as the first case. A blank may stand for the T and a small z for Z, while a leap second is
// refused.
INSTANTIATE_TEST_SUITE_P(Texts, ParseRfc3339Test,
                         testing::Values(parseCase{"Utc", "2020-07-03T13:03:07Z", true, {1593781387, 0}},
                                         parseCase{"OffsetEast", "2020-07-03T21:03:07+08:00", true, {1593781387, 0}},
                                         parseCase{"OffsetWest", "2020-07-03T08:33:07-04:30", true, {1593781387, 0}},
                                         parseCase{"Micros", "2020-07-03T13:03:07.25Z", true, {1593781387, 250000000}},
                                         parseCase{"Nanos", "2020-07-03T13:03:07.000000001z", true, {1593781387, 1}},
                                         parseCase{"BlankForT", "2020-07-03 13:03:07Z", true, {1593781387, 0}},
                                         parseCase{"LeapDay", "2024-02-29T00:00:00Z", true, {1709164800, 0}},
                                         parseCase{"ZeroInstant", "0001-01-01T00:00:00Z", true, core::Instant{}},
                                         parseCase{"NoZone", "2020-07-03T13:03:07", false, {}},
                                         parseCase{"NotALeapYear", "2023-02-29T00:00:00Z", false, {}},
                                         parseCase{"LeapSecond", "2016-12-31T23:59:60Z", false, {}},
                                         parseCase{"Hour24", "2020-07-03T24:00:00Z", false, {}},
                                         parseCase{"TenFractionDigits", "2020-07-03T13:03:07.0000000001Z", false, {}},
                                         parseCase{"EmptyFraction", "2020-07-03T13:03:07.Z", false, {}},
                                         parseCase{"TrailingText", "2020-07-03T13:03:07Zx", false, {}},
                                         parseCase{"SignedYear", "+020-07-03T13:03:07Z", false, {}}),
                         [](const testing::TestParamInfo<parseCase>& info) { return info.param.name; });

// The instant {-1, 999999999} is one nanosecond before 1970: nanos counts forward from the second,
// even when that second is negative.
TEST(FormatRfc3339Utc, RoundTripsThroughTheParser) {
  for (const core::Instant at : {core::Instant{1593781387, 0}, core::Instant{1593781387, 250000000},
                                 core::Instant{-1, 999999999}, core::Instant{}}) {
    core::Instant back;
    ASSERT_TRUE(core::ParseRfc3339(core::FormatRfc3339Utc(at), back)) << core::FormatRfc3339Utc(at);
    EXPECT_EQ(back, at);
  }
  EXPECT_EQ(core::FormatRfc3339Utc({1593781387, 250000000}), "2020-07-03T13:03:07.25Z");
}

}  // namespace
