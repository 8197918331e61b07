#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

namespace background {

// The names of one server's claims: a random prefix of its own and a count,
// so that the server can let go of all of its claims by the prefix.
class ClaimNames {
 public:
  ClaimNames();

  const std::string& Prefix() const { return prefix_; }
  // "<prefix>-<n>"; safe from any thread.
  std::string Next();

 private:
  const std::string prefix_;
  std::atomic<std::uint64_t> count_ = 0;
};

// A failure reported at most once a minute, from any thread: the background
// work retries at once and would otherwise fill the log.
class FailureThrottle {
 public:
  // Whether this failure is the one to report now.
  bool Due();

 private:
  std::atomic<std::int64_t> lastMs_ = -60000;
};

}  // namespace background
