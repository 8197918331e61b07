#include "web/rate_floor.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace web {
namespace {

using namespace std::chrono_literals;
using Clock = RateFloor::Clock;

const Clock::time_point kStart = Clock::time_point() + 1000s;

TEST(RateFloorTest, NothingIsDueWithinTheGrace) {
  const RateFloor floor(240, 5s, kStart);
  EXPECT_TRUE(floor.Kept(0, kStart + 4999ms));
  EXPECT_FALSE(floor.Kept(0, kStart + 5s)) << "nothing came in the grace";
}

// After the grace every 240 bytes buy one more second.
TEST(RateFloorTest, BytesBuyTimeAtTheRate) {
  const RateFloor floor(240, 5s, kStart);
  EXPECT_EQ(floor.Due(240), kStart + 6s);
  EXPECT_EQ(floor.Due(120), kStart + 5500ms);
  EXPECT_TRUE(floor.Kept(2400, kStart + 14s));
  EXPECT_FALSE(floor.Kept(2400, kStart + 15s));
  EXPECT_FALSE(floor.Kept(1, kStart + 6s)) << "a byte every 5 s is far below 240 B/s";
}

TEST(RateFloorTest, ARateOfZeroIsNoFloor) {
  const RateFloor floor(0, 5s, kStart);
  EXPECT_TRUE(floor.Off());
  EXPECT_TRUE(floor.Kept(0, kStart + 24h));
}

TEST(RateFloorTest, HugeCountsDoNotOverflow) {
  const RateFloor floor(1, 5s, kStart);
  EXPECT_TRUE(floor.Kept(UINT64_MAX, kStart + 23h));
  EXPECT_GT(floor.Due(UINT64_MAX), kStart + 24h);
}

}  // namespace
}  // namespace web
