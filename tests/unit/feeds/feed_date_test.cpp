/*
 * Runs one table of date texts through the reader of feed dates and compares the result with
 * milliseconds since the epoch in UTC, or with no value for text it cannot read. Nearly all
 * readable cases spell the same instant, so a wrong offset shows at once.
 */
#include "feeds/feed_date.hpp"

#include <gtest/gtest.h>

namespace {

// 2027-01-04T05:00:00Z
constexpr std::int64_t kMorning = 1799038800000;

struct dateCase {
  const char* text;
  std::optional<std::int64_t> ms;
};

class FeedDateTest : public testing::TestWithParam<dateCase> {};

TEST_P(FeedDateTest, ReadsRfc822AndRfc3339) {
  EXPECT_EQ(feeds::ReadFeedDate(GetParam().text), GetParam().ms) << GetParam().text;
}

// An offset is subtracted to reach UTC: 06:30 at +0130 is 05:00, and 21:00 PST on the 3rd, eight
// hours behind, is 05:00 on the 4th. A missing zone counts as UTC in the RFC 822 form. A two-digit
// year 27 is 2027, but a three-digit one is refused, as is a date without a time.
INSTANTIATE_TEST_SUITE_P(
    Dates, FeedDateTest,
    testing::Values(
        dateCase{"Mon, 04 Jan 2027 05:00:00 GMT", kMorning}, dateCase{"04 Jan 2027 05:00:00 GMT", kMorning},
        dateCase{"Mon, 4 Jan 2027 05:00 GMT", kMorning}, dateCase{"Mon, 04 Jan 27 05:00:00 UT", kMorning},
        dateCase{"Mon, 04 Jan 2027 06:30:00 +0130", kMorning}, dateCase{"Mon, 04 Jan 2027 00:00:00 EST", kMorning},
        dateCase{"Sun, 03 Jan 2027 21:00:00 PST", kMorning}, dateCase{"Mon, 04 Jan 2027 01:00:00 EDT", kMorning},
        dateCase{"  Monday, 04 January 2027 05:00:00 Z\n", kMorning}, dateCase{"Mon, 04 Jan 2027 05:00:00", kMorning},
        dateCase{"2027-01-04T05:00:00Z", kMorning}, dateCase{"2027-01-04T13:00:00+08:00", kMorning},
        dateCase{"2027-01-04t05:00:00.250z", kMorning + 250}, dateCase{"2027-01-04 05:00:00Z", kMorning},
        // Unreadable: no date at all, impossible fields, a zone of no known name.
        dateCase{"", std::nullopt}, dateCase{"yesterday", std::nullopt},
        dateCase{"Mon, 31 Feb 2027 05:00:00 GMT", std::nullopt},
        dateCase{"Mon, 04 Foo 2027 05:00:00 GMT", std::nullopt},
        dateCase{"Mon, 04 Jan 2027 25:00:00 GMT", std::nullopt},
        dateCase{"Mon, 04 Jan 2027 05:00:00 XYZ", std::nullopt},
        dateCase{"Mon, 04 Jan 2027 05:00:00 +99", std::nullopt}, dateCase{"Mon, 04 Jan 207 05:00:00 GMT", std::nullopt},
        dateCase{"2027-13-04T05:00:00Z", std::nullopt}, dateCase{"2027-01-04", std::nullopt}));

}  // namespace
