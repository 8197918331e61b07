/*
 * Lets one line through per interval and remembers only that others were held, not how many.
 */
#include "web/line_pace.hpp"

namespace web {

bool LinePace::Event(Clock::time_point now) {
  if (last_ && now - *last_ < kInterval) {
    held_ = true;
    return false;
  }
  last_ = now;
  held_ = false;
  return true;
}

bool LinePace::HeldLine(Clock::time_point now, bool atOnce) {
  // held_ is set only once last_ has a value, so the dereference is valid.
  if (!held_ || (!atOnce && now < *last_ + kInterval)) return false;
  last_ = now;
  held_ = false;
  return true;
}

std::optional<LinePace::Clock::time_point> LinePace::HeldUntil() const {
  if (!held_) return std::nullopt;
  return *last_ + kInterval;
}

}  // namespace web
