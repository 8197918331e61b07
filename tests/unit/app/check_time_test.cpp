// The check times the operator's routes and the export write.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "server/link_health.hpp"

namespace {

TEST(CheckTimeTest, WritesFourDigitYearsToTheSecond) {
  struct Case {
    std::int64_t epochMs;
    std::string text;
  };
  const Case cases[] = {
      {0, "1970-01-01T00:00:00Z"},
      {1593781387999, "2020-07-03T13:03:07Z"},
      {-1, "1969-12-31T23:59:59Z"},
      {-46215053813000, "0505-07-03T13:03:07Z"},  // an imported time; the reader takes four digits only
      {-62135596800000, "0001-01-01T00:00:00Z"},
  };
  for (const Case& c : cases) EXPECT_EQ(server::FormatUtcSeconds(c.epochMs), c.text) << c.epochMs;
}

}  // namespace
