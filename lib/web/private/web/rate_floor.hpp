#pragma once

#include <chrono>
#include <cstdint>

namespace web {

// A least rate at which bytes must come or go, once a grace has passed: by
// `start + grace + bytes / rate` the next byte is due. A rate of 0 is no
// floor.
class RateFloor {
 public:
  using Clock = std::chrono::steady_clock;

  RateFloor(std::uint64_t bytesPerSecond, std::chrono::seconds grace, Clock::time_point start)
      : rate_(bytesPerSecond), grace_(grace), start_(start) {}

  bool Off() const { return rate_ == 0; }
  // When `bytes` moved so far fall below the rate (the far future when off).
  Clock::time_point Due(std::uint64_t bytes) const;
  // Whether `bytes` by `now` keep the rate.
  bool Kept(std::uint64_t bytes, Clock::time_point now) const { return now < Due(bytes); }

 private:
  std::uint64_t rate_;
  std::chrono::seconds grace_;
  Clock::time_point start_;
};

}  // namespace web
