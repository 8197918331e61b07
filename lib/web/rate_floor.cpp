#include "web/rate_floor.hpp"

namespace web {

RateFloor::Clock::time_point RateFloor::Due(std::uint64_t bytes) const {
  if (Off()) return Clock::time_point::max();
  // Microseconds, which hold a day's worth of bytes at any rate without
  // overflowing; a longer credit than a day is as good as none.
  constexpr std::uint64_t kDay = 86400ull * 1000000;
  const std::uint64_t whole = bytes / rate_;
  const std::uint64_t credit = whole >= kDay / 1000000 ? kDay : whole * 1000000 + (bytes % rate_) * 1000000 / rate_;
  return start_ + grace_ + std::chrono::microseconds(credit);
}

}  // namespace web
