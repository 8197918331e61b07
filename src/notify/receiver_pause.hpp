#pragma once

#include <chrono>

#include "outbound/fetch.hpp"

namespace notify {

// Whether one receiver (the webhook's address, the mail server) is worth a
// try now. A receiver that could not be reached (no connection, a time-out,
// a failed handshake) three tries in a row is paused for a while, instead
// of every waiting row spending a time-out on it. An answer of any kind (an
// HTTP status, a refused mail) ends the run; the count is kept through a
// pause, so one more such failure after it pauses again.
class ReceiverPause {
 public:
  using Clock = std::chrono::steady_clock;

  static constexpr int kFailuresToPause = 3;

  explicit ReceiverPause(Clock::duration length) : length_(length) {}

  bool Paused(Clock::time_point now) const { return now < pausedUntil_; }

  // Records what came of a try that ended at `now`. True for the first
  // delivery after a pause: the rows that waited for the receiver may go at once.
  bool Record(outbound::Outcome outcome, Clock::time_point now);

 private:
  Clock::duration length_;
  int unreachedInARow_ = 0;
  bool pausedSinceDelivery_ = false;
  Clock::time_point pausedUntil_{};
};

}  // namespace notify
