/*
 * Grants or refuses one token per key, refilling a bucket by elapsed time only when it is looked
 * at. Take holds the mutex while it finds or creates the bucket, moves its key to the front of the
 * recency list, charges it and drops idle full ones. List and map change together, since each map
 * key is a view of a list string.
 */
#include "server/token_buckets.hpp"

#include <algorithm>
#include <cmath>

namespace server {

namespace {

// Full buckets looked at per call: the cleaning keeps pace with the use.
constexpr int kDropsPerTake = 2;

}  // namespace

TokenBuckets::TokenBuckets(BucketPolicy policy, Clock clock)
    : policy_(policy),
      clock_(std::move(clock)),
      tokensPerNano_(static_cast<double>(std::max<std::int64_t>(policy.tokensPerPeriod, 1)) /
                     static_cast<double>(std::max<std::int64_t>(policy.period.count(), 1))) {}

double TokenBuckets::Refilled(const Bucket& bucket, TimePoint now) const {
  const double elapsed = static_cast<double>((now - bucket.updated).count());
  return std::min(static_cast<double>(policy_.burst), bucket.tokens + std::max(elapsed, 0.0) * tokensPerNano_);
}

void TokenBuckets::Forget(std::unordered_map<std::string_view, Bucket>::iterator it) {
  // The map entry goes first: its key views the string in the list node, which must still exist
  // during the erase.
  const auto use = it->second.use;
  buckets_.erase(it);
  recency_.erase(use);
}

void TokenBuckets::DropRefilled(TimePoint now) {
  for (int i = 0; i < kDropsPerTake && !recency_.empty(); ++i) {
    const auto oldest = buckets_.find(recency_.back());
    // A full bucket holds what a new one would, so dropping it grants no extra tokens.
    if (Refilled(oldest->second, now) < static_cast<double>(policy_.burst)) return;
    Forget(oldest);
  }
}

TakeOutcome TokenBuckets::Take(std::string_view key) {
  const TimePoint now = clock_();
  std::lock_guard lock(mutex_);
  auto it = buckets_.find(key);
  if (it == buckets_.end()) {
    while (!recency_.empty() && buckets_.size() >= std::max<std::size_t>(policy_.maxBuckets, 1)) {
      Forget(buckets_.find(recency_.back()));
    }
    recency_.emplace_front(key);
    Bucket fresh;
    fresh.tokens = static_cast<double>(policy_.burst);
    fresh.updated = now;
    fresh.use = recency_.begin();
    // Keyed by the list's own string, as the caller's view may not outlive the call.
    it = buckets_.emplace(recency_.front(), fresh).first;
  } else {
    recency_.splice(recency_.begin(), recency_, it->second.use);
  }
  Bucket& bucket = it->second;
  bucket.tokens = Refilled(bucket, now);
  bucket.updated = now;

  TakeOutcome outcome;
  if (bucket.tokens >= 1.0) {
    bucket.tokens -= 1.0;
  } else {
    outcome.allowed = false;
    // At the default 10 tokens an hour, a bucket holding 0.5 gives 0.5 * 360 = 180 s.
    const double wait = std::ceil((1.0 - bucket.tokens) / tokensPerNano_ / 1e9);
    outcome.retryAfter = std::chrono::seconds(std::max<std::int64_t>(static_cast<std::int64_t>(wait), 1));
    outcome.log = !bucket.logged || now - bucket.lastLogged >= policy_.logInterval;
    if (outcome.log) {
      bucket.logged = true;
      bucket.lastLogged = now;
    }
  }
  DropRefilled(now);
  return outcome;
}

std::size_t TokenBuckets::Size() const {
  std::lock_guard lock(mutex_);
  return buckets_.size();
}

}  // namespace server
