#pragma once

// Token buckets per client key, bounded in number, safe to share between
// threads.

#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace server {

struct BucketPolicy {
  std::int64_t tokensPerPeriod = 10;
  std::chrono::nanoseconds period = std::chrono::hours(1);
  std::int64_t burst = 5;  // a new client's tokens, and the most a bucket holds
  std::size_t maxBuckets = 100'000;
  std::chrono::nanoseconds logInterval = std::chrono::minutes(1);
};

struct TakeOutcome {
  bool allowed = true;
  std::chrono::seconds retryAfter{0};  // when refused: until the next token, at least 1 s
  bool log = false;                    // when refused: the first refusal of this key within logInterval
};

class TokenBuckets {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  explicit TokenBuckets(BucketPolicy policy, Clock clock = &std::chrono::steady_clock::now);

  // Takes one token from the key's bucket when it has one.
  TakeOutcome Take(std::string_view key);

  std::size_t Size() const;

 private:
  using TimePoint = std::chrono::steady_clock::time_point;
  struct Bucket {
    double tokens = 0;
    TimePoint updated;
    TimePoint lastLogged;
    bool logged = false;
    std::list<std::string>::iterator use;  // place in recency order
  };

  double Refilled(const Bucket& bucket, TimePoint now) const;
  void Forget(std::unordered_map<std::string_view, Bucket>::iterator it);
  // Drops the least recently used buckets that are full again.
  void DropRefilled(TimePoint now);

  const BucketPolicy policy_;
  const Clock clock_;
  const double tokensPerNano_;
  mutable std::mutex mutex_;
  std::list<std::string> recency_;  // most recently used first; owns the keys
  std::unordered_map<std::string_view, Bucket> buckets_;
};

}  // namespace server
