#pragma once

#include <algorithm>
#include <cstdint>

namespace notify {

// The longest wait between two tries.
inline constexpr std::int64_t kMaxRetryDelaySeconds = 6 * 3600;

// The wait after the `attempts`-th failed try (1 for the first): `first`
// seconds, doubling each time, at most six hours.
constexpr std::int64_t RetryDelaySeconds(std::int64_t first, std::int64_t attempts) {
  std::int64_t delay = std::max<std::int64_t>(first, 1);
  for (std::int64_t i = 1; i < attempts && delay < kMaxRetryDelaySeconds; ++i) delay *= 2;
  return std::min(delay, kMaxRetryDelaySeconds);
}

}  // namespace notify
