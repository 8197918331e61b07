#pragma once

// The names of one server's claims: a random prefix of its own, then a
// count, so that the server can let go of all of its claims by the prefix.

#include <atomic>
#include <cstdint>
#include <string>

namespace background {

class ClaimNames {
 public:
  ClaimNames();

  // Every name starts with it and "-".
  const std::string& Prefix() const { return prefix_; }
  // A name no claim of this process had before. From any thread.
  std::string Next();

 private:
  const std::string prefix_;
  std::atomic<std::uint64_t> count_ = 0;
};

// Whether a line about a failure that repeats is due: at most one a minute.
// From any thread.
class FailureLines {
 public:
  bool Due();

 private:
  std::atomic<std::int64_t> lastMs_ = -60000;
};

}  // namespace background
