#include "web/rate_floor.hpp"

#include <algorithm>

namespace web {

namespace {

// The time `bytes` buy at `rate`, at most a window. In floating point: a
// count of bytes times the clock's ticks overflows any integer.
RateFloor::Clock::duration Bought(std::uint64_t bytes, std::uint64_t rate) {
  const std::chrono::duration<double> seconds(static_cast<double>(bytes) / static_cast<double>(rate));
  if (seconds >= RateFloor::kWindow) return RateFloor::kWindow;
  return std::chrono::duration_cast<RateFloor::Clock::duration>(seconds);
}

}  // namespace

void RateFloor::Moved(std::uint64_t bytes, Clock::time_point now) {
  if (Off() || now > Due()) return;
  const Clock::time_point at = std::max(now, graceEnd_);
  const Clock::duration left = bought_ - (at - since_);
  since_ = at;
  bought_ = std::min<Clock::duration>(kWindow, left + Bought(bytes, rate_));
}

RateFloor::Clock::time_point RateFloor::Due() const {
  if (Off()) return Clock::time_point::max();
  return since_ + bought_;
}

}  // namespace web
