/*
 * Checks the two limits on applications: one holder per link at a time, and a cap on the waiting
 * queue, timed by a clock the test moves by hand.
 */
#include "server/application_guard.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace server {
namespace {

using namespace std::chrono_literals;

TEST(ApplicationGuardTest, HoldsOneClaimPerLinkAtATime) {
  ApplicationGuard guard(settings::guardStruct{}, std::nullopt);
  {
    const ApplicationGuard::LinkClaim first = guard.Claim("http://example.com");
    EXPECT_TRUE(first.Held());
    EXPECT_FALSE(guard.Claim("http://example.com").Held());
    EXPECT_TRUE(guard.Claim("http://example.org").Held());
  }
  EXPECT_TRUE(guard.Claim("http://example.com").Held());  // released with the first
}

// A count equal to MaxWaiting is already refused, so 2 passes and 3 does not.
TEST(ApplicationGuardTest, RefusesAtTheCapAndLogsOncePerMinute) {
  std::chrono::steady_clock::time_point now{1000h};
  settings::guardStruct settings;
  settings.MaxWaiting = 3;
  ApplicationGuard guard(settings, std::nullopt, [&] { return now; });
  bool log = true;
  EXPECT_FALSE(guard.QueueFull(2, log));
  EXPECT_FALSE(log);
  EXPECT_TRUE(guard.QueueFull(3, log));
  EXPECT_TRUE(log);
  EXPECT_TRUE(guard.QueueFull(4, log));
  EXPECT_FALSE(log);
  // Exactly 60 s after the logged refusal the next one is logged again.
  now += 60s;
  EXPECT_TRUE(guard.QueueFull(3, log));
  EXPECT_TRUE(log);
}

}  // namespace
}  // namespace server
