/*
 * Checks a rate limiter that keeps one token bucket per client key. Take spends a token, or
 * refuses with the time to wait and a flag that says whether to log the refusal. Tokens come back
 * with the time read from a clock passed in by the test, so hours pass by an addition and nothing
 * sleeps. The tests cover refilling, log thinning and the two ways in which buckets are dropped:
 * eviction at the bound, and forgetting those that are full again.
 */
#include "server/token_buckets.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace server {
namespace {

using namespace std::chrono_literals;

struct FakeClock {
  std::chrono::steady_clock::time_point now{std::chrono::hours(1000)};
  TokenBuckets::Clock Get() {
    // The function reads now through this object, so advancing the field moves the limiter's time.
    // The FakeClock must therefore outlive the buckets and not be moved, which is why the tests
    // declare it first.
    return [this] { return now; };
  }
};

// Ten tokens per hour is one each 360 seconds. A new client starts with the full burst of five.
BucketPolicy TenPerHourBurstFive() {
  BucketPolicy policy;
  policy.tokensPerPeriod = 10;
  policy.period = 1h;
  policy.burst = 5;
  return policy;
}

TEST(TokenBucketsTest, GrantsTheBurstThenRefusesUntilTheNextToken) {
  FakeClock clock;
  TokenBuckets buckets(TenPerHourBurstFive(), clock.Get());
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(buckets.Take("a").allowed) << i;
  const TakeOutcome refused = buckets.Take("a");
  EXPECT_FALSE(refused.allowed);
  EXPECT_EQ(refused.retryAfter, 360s);  // one token each 6 minutes
  clock.now += 359s;
  EXPECT_FALSE(buckets.Take("a").allowed);
  // Of the 360 seconds 359 have passed, so one is left. The refused calls before this one did not
  // push the wait back.
  EXPECT_EQ(buckets.Take("a").retryAfter, 1s);
  clock.now += 1s;
  EXPECT_TRUE(buckets.Take("a").allowed);
  EXPECT_FALSE(buckets.Take("a").allowed);
}

TEST(TokenBucketsTest, RefillsNoFurtherThanTheBurst) {
  FakeClock clock;
  TokenBuckets buckets(TenPerHourBurstFive(), clock.Get());
  EXPECT_TRUE(buckets.Take("a").allowed);
  // A day would bring 240 tokens, but the bucket holds no more than five.
  clock.now += 24h;
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(buckets.Take("a").allowed) << i;
  EXPECT_FALSE(buckets.Take("a").allowed);
}

TEST(TokenBucketsTest, KeepsClientsApart) {
  FakeClock clock;
  TokenBuckets buckets(TenPerHourBurstFive(), clock.Get());
  for (int i = 0; i < 5; ++i) buckets.Take("a");
  EXPECT_FALSE(buckets.Take("a").allowed);
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(buckets.Take("b").allowed) << i;
}

TEST(TokenBucketsTest, LogsOneRefusalPerClientPerMinute) {
  FakeClock clock;
  TokenBuckets buckets(TenPerHourBurstFive(), clock.Get());
  // Spends both bursts without a refusal, so the first logged refusal of each client is still to
  // come.
  for (int i = 0; i < 5; ++i) buckets.Take("a"), buckets.Take("b");
  EXPECT_TRUE(buckets.Take("a").log);
  EXPECT_FALSE(buckets.Take("a").log);
  EXPECT_TRUE(buckets.Take("b").log);
  // Only 59 seconds after the logged refusal it is still too early. One second more makes the
  // minute, and the client is still refused, since a token takes 360 seconds.
  clock.now += 59s;
  EXPECT_FALSE(buckets.Take("a").log);
  clock.now += 1s;
  EXPECT_TRUE(buckets.Take("a").log);
  EXPECT_FALSE(buckets.Take("a").log);
}

TEST(TokenBucketsTest, EvictsTheLeastRecentlyUsedBeyondTheBound) {
  FakeClock clock;
  BucketPolicy policy = TenPerHourBurstFive();
  // With a burst of one, a known client is refused on its second call and a new one is allowed.
  // The outcome thus tells whether a bucket still exists.
  policy.burst = 1;
  policy.maxBuckets = 3;
  TokenBuckets buckets(policy, clock.Get());
  for (const char* key : {"a", "b", "c"}) EXPECT_TRUE(buckets.Take(key).allowed);
  // A refused call counts as use too, so the order from oldest is now b, c, a.
  EXPECT_FALSE(buckets.Take("a").allowed);  // a is now the most recent
  EXPECT_TRUE(buckets.Take("d").allowed);   // evicts b
  EXPECT_EQ(buckets.Size(), 3u);
  EXPECT_FALSE(buckets.Take("a").allowed);
  EXPECT_FALSE(buckets.Take("c").allowed);
  EXPECT_TRUE(buckets.Take("b").allowed);  // a fresh bucket
}

TEST(TokenBucketsTest, ForgetsBucketsThatAreFullAgain) {
  FakeClock clock;
  TokenBuckets buckets(TenPerHourBurstFive(), clock.Get());
  for (int i = 0; i < 10; ++i) buckets.Take("old" + std::to_string(i));
  EXPECT_EQ(buckets.Size(), 10u);
  // Each old bucket has spent one of five tokens. A full bucket behaves like a new one, so
  // dropping it loses nothing.
  clock.now += 6min;  // one token back: full again
  // The calls made after the time has moved are what lets the full buckets go. Five of them also
  // empty the new bucket, which the last check relies on.
  for (int i = 0; i < 5; ++i) buckets.Take("new");
  EXPECT_EQ(buckets.Size(), 1u);
  EXPECT_FALSE(buckets.Take("new").allowed);  // the bucket in use stays
}

TEST(TokenBucketsTest, ShortPeriodsRefillFast) {
  FakeClock clock;
  BucketPolicy policy;
  // Ten tokens in two seconds is one each 200 milliseconds, less than the one-second floor of
  // retryAfter.
  policy.tokensPerPeriod = 10;
  policy.period = 2s;
  policy.burst = 2;
  TokenBuckets buckets(policy, clock.Get());
  EXPECT_TRUE(buckets.Take("a").allowed);
  EXPECT_TRUE(buckets.Take("a").allowed);
  const TakeOutcome refused = buckets.Take("a");
  EXPECT_FALSE(refused.allowed);
  EXPECT_EQ(refused.retryAfter, 1s);  // never below one second
  // The token is there after the true 200 milliseconds; the rounded-up wait does not delay it.
  clock.now += 200ms;
  EXPECT_TRUE(buckets.Take("a").allowed);
}

}  // namespace
}  // namespace server
