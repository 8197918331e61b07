// Conversions from many threads at once, the zone's first reading included:
// every thread sees the results of a single thread. Run under ThreadSanitizer
// (the Tsan build type) this also shows that they share no unguarded state.

#include <latch>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/instant.hpp"
#include "core/local_zone.hpp"
#include "../support/zone_guard.hpp"

namespace {

struct Converted {
  core::DateTime local;
  int offset = 0;
  core::Instant back;
};

bool Same(const Converted& a, const Converted& b) {
  return a.local.year == b.local.year && a.local.month == b.local.month && a.local.day == b.local.day &&
         a.local.hour == b.local.hour && a.local.minute == b.local.minute && a.local.second == b.local.second &&
         a.offset == b.offset && a.back == b.back;
}

// Both directions, across the years around a transition every ~half hour.
std::vector<Converted> ConvertAll() {
  std::vector<Converted> out;
  for (std::int64_t at = 1577836800; at < 1577836800 + 3 * 365 * 86400; at += 1801) {
    Converted c;
    c.local = core::ToLocal(core::Instant{at, 7}, &c.offset);
    c.back = core::FromLocal(c.local);
    out.push_back(c);
  }
  return out;
}

TEST(LocalZoneThreads, ManyThreadsConvertAtOnce) {
  for (const char* zone : {"Europe/Berlin", "Australia/Sydney", "<-03>3<-02>,M3.2.0,M11.1.0"}) {
    testsupport::ZoneGuard guard(zone);
    const std::vector<Converted> want = ConvertAll();
    core::ReloadLocalZoneForTesting();  // the threads race to read it again
    constexpr int kThreads = 8;
    std::latch start(kThreads);
    std::vector<std::vector<Converted>> got(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
      threads.emplace_back([&, i] {
        start.arrive_and_wait();
        got[i] = ConvertAll();
      });
    }
    for (std::thread& t : threads) t.join();
    for (int i = 0; i < kThreads; ++i) {
      ASSERT_EQ(got[i].size(), want.size());
      for (std::size_t k = 0; k < want.size(); ++k) ASSERT_TRUE(Same(got[i][k], want[k])) << zone << " thread " << i;
    }
  }
}

}  // namespace
