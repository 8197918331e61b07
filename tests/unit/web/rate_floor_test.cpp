#include "web/rate_floor.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace web {
namespace {

using namespace std::chrono_literals;
using Clock = RateFloor::Clock;

const Clock::time_point kStart = Clock::time_point() + 1000s;
constexpr std::uint64_t kMiB = 1 << 20;

struct DueCase {
  std::string name;
  std::vector<std::pair<Clock::duration, std::uint64_t>> moves;  // bytes moved, each after the start
  Clock::duration due;                                           // after the start
};

// With a floor of 240 B/s after a grace of 5 s.
TEST(RateFloorTest, BytesBuyTimeAtTheRateUpToAWindowFromTheLaterOfTheGraceAndTheLastBytes) {
  const std::vector<DueCase> cases = {
      {"nothing moved: due when the grace ends", {}, 5s},
      {"bytes within the grace buy time from its end", {{1s, 240}}, 6s},
      {"part of a second's worth", {{1s, 120}}, 5500ms},
      {"bytes over time add up", {{1s, 240}, {2s, 240}, {5500ms, 240}}, 8s},
      {"megabytes at once buy one window", {{1s, 4 * kMiB}}, 10s},
      {"a burst after the grace: a window from it", {{1s, 240}, {5500ms, 4 * kMiB}}, 10500ms},
      {"what is left of a window, topped up", {{1s, 4 * kMiB}, {6s, 120}}, 10500ms},
      {"a full window stays full", {{1s, 4 * kMiB}, {7s, 4 * kMiB}}, 12s},
      {"bytes after the time bought revive nothing", {{1s, 240}, {7s, 4 * kMiB}}, 6s},
      {"bytes just in time still count", {{1s, 240}, {6s, 240}}, 7s},
  };
  for (const DueCase& c : cases) {
    RateFloor floor(240, 5s, kStart);
    for (const auto& [at, bytes] : c.moves) floor.Moved(bytes, kStart + at);
    EXPECT_EQ(floor.Due(), kStart + c.due) << c.name;
  }
}

// Moved and checked as a connection does: kept while the peer keeps the
// rate, in small steps, after megabytes at once; caught within a window once
// it stops; caught in time when it goes on below the rate.
TEST(RateFloorTest, APeerThatStopsOrSlowsIsCaughtAfterABurst) {
  for (const std::uint64_t after : {0, 100}) {
    RateFloor floor(240, 5s, kStart);
    floor.Moved(8 * kMiB, kStart + 100ms);  // the kernel's buffers, at once
    Clock::time_point now = kStart + 100ms;
    for (; now < kStart + 30s; now += 250ms) {
      floor.Moved(60, now);
      ASSERT_TRUE(floor.Kept(now)) << "at the rate, at " << (now - kStart) / 1ms << " ms";
    }
    const Clock::time_point slowed = now;
    while (floor.Kept(now) && now < slowed + 1h) {
      floor.Moved(after / 4, now);
      now += 250ms;
    }
    EXPECT_LE(now - slowed, after == 0 ? RateFloor::kWindow : 9s) << after << " B/s after";
    EXPECT_GE(now - slowed, after == 0 ? RateFloor::kWindow - 250ms : 8s) << after << " B/s after";
  }
}

TEST(RateFloorTest, ARateOfZeroIsNoFloor) {
  RateFloor floor(0, 5s, kStart);
  floor.Moved(10, kStart + 6s);
  EXPECT_TRUE(floor.Off());
  EXPECT_TRUE(floor.Kept(kStart + 24h));
}

TEST(RateFloorTest, HugeCountsAndRatesDoNotOverflow) {
  RateFloor slow(1, 5s, kStart);
  slow.Moved(UINT64_MAX, kStart + 6s);
  EXPECT_EQ(slow.Due(), kStart + 5s) << "too late";
  slow = RateFloor(1, 5s, kStart);
  slow.Moved(UINT64_MAX, kStart + 1s);
  slow.Moved(UINT64_MAX, kStart + 6s);
  EXPECT_EQ(slow.Due(), kStart + 11s);
  RateFloor fast(UINT64_MAX, 5s, kStart);
  fast.Moved(UINT64_MAX, kStart + 1s);
  EXPECT_EQ(fast.Due(), kStart + 6s);
}

}  // namespace
}  // namespace web
