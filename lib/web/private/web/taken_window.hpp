#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <limits>

namespace web {

// The bytes a peer took over the last window (whole seconds: the current
// one and those before it), for telling which readers are furthest behind.
class TakenWindow {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr int kSeconds = 5;

  void Add(std::uint64_t bytes, Clock::time_point now);
  std::uint64_t InLast(Clock::time_point now) const;

 private:
  static std::int64_t SecondOf(Clock::time_point at);

  std::array<std::uint64_t, kSeconds> bytes_{};
  // The second each slot counts; a slot of an older second counts nothing.
  std::array<std::int64_t, kSeconds> second_{
      std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::min(),
      std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::min(),
      std::numeric_limits<std::int64_t>::min()};
};

}  // namespace web
