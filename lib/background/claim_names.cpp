/*
 * Makes claim names from a random prefix and a running count, and limits failure reports by the
 * steady clock.
 */
#include "background/claim_names.hpp"

#include <random>

namespace background {

namespace {

std::string randomHex() {
  std::random_device source;
  std::string out;
  static constexpr char kHex[] = "0123456789abcdef";
  for (int i = 0; i < 16; ++i) out += kHex[source() & 15];
  return out;
}

std::int64_t steadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

ClaimNames::ClaimNames() : prefix_(randomHex()) {}

std::string ClaimNames::Next() { return prefix_ + "-" + std::to_string(++count_); }

bool FailureThrottle::Due() {
  const std::int64_t now = steadyMs();
  std::int64_t last = lastMs_;
  // Threads that read the same last time race on the exchange, and one wins. The initial -60000
  // lets the first failure through.
  return now - last >= 60000 && lastMs_.compare_exchange_strong(last, now);
}

}  // namespace background
