/*
 * Keeps byte counts in a ring of one-second slots, so summing the last kSeconds seconds needs no
 * clearing of old entries.
 */
#include "web/taken_window.hpp"

namespace web {

std::int64_t TakenWindow::SecondOf(Clock::time_point at) {
  return std::chrono::duration_cast<std::chrono::seconds>(at.time_since_epoch()).count();
}

void TakenWindow::Add(std::uint64_t bytes, Clock::time_point now) {
  const std::int64_t second = SecondOf(now);
  // The remainder is negative for a negative second; with kSeconds 10, second -3 would give -3 +
  // 10 = slot 7.
  const auto slot = static_cast<std::size_t>(((second % kSeconds) + kSeconds) % kSeconds);
  if (second_[slot] != second) {
    second_[slot] = second;
    bytes_[slot] = 0;
  }
  bytes_[slot] += bytes;
}

std::uint64_t TakenWindow::InLast(Clock::time_point now) const {
  const std::int64_t second = SecondOf(now);
  std::uint64_t sum = 0;
  for (std::size_t i = 0; i < bytes_.size(); ++i) {
    // A slot unused since an earlier lap keeps its old bytes, so its second decides.
    if (second_[i] > second - kSeconds && second_[i] <= second) sum += bytes_[i];
  }
  return sum;
}

}  // namespace web
