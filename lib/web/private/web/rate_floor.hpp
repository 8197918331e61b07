#pragma once

#include <chrono>
#include <cstdint>

namespace web {

// A least rate at which bytes must come or go, once a grace has passed:
// bytes buy time at the rate, but never more than one window's worth, and
// the time bought runs from the later of the grace's end and the last bytes.
// So a peer that keeps the rate keeps its connection, and a peer that stops
// is caught within a window of its last bytes (of the grace's end, when it
// stopped within the grace), however much it moved in a burst before (the
// megabytes a kernel takes at once). A rate of 0 is no floor.
class RateFloor {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::seconds kWindow{5};

  RateFloor(std::uint64_t bytesPerSecond, std::chrono::seconds grace, Clock::time_point start)
      : rate_(bytesPerSecond), graceEnd_(start + grace), since_(graceEnd_) {}

  bool Off() const { return rate_ == 0; }
  // Notes `bytes` moved at `now` (never earlier than the last call's).
  // Bytes that come once the floor has passed change nothing.
  void Moved(std::uint64_t bytes, Clock::time_point now);
  // When the next bytes are due (the far future when off).
  Clock::time_point Due() const;
  bool Kept(Clock::time_point now) const { return now < Due(); }

 private:
  std::uint64_t rate_;
  Clock::time_point graceEnd_;
  Clock::time_point since_;   // the later of the grace's end and the last bytes
  Clock::duration bought_{};  // the time bought from `since_` on, at most a window
};

}  // namespace web
