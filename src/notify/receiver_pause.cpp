/*
 * Counts the unreached tries in a row, turns them into a pause and reports the delivery that ends
 * one.
 */
#include "notify/receiver_pause.hpp"

namespace notify {

namespace {

bool unreached(outbound::Outcome outcome) {
  return outcome == outbound::Outcome::kConnect || outcome == outbound::Outcome::kTimeout ||
         outcome == outbound::Outcome::kTls;
}

}  // namespace

bool ReceiverPause::Record(outbound::Outcome outcome, Clock::time_point now) {
  if (unreached(outcome)) {
    if (++unreachedInARow_ >= kFailuresToPause) {
      pausedUntil_ = now + length_;
      pausedSinceDelivery_ = true;
    }
    return false;
  }
  unreachedInARow_ = 0;
  // A refusal resets the count but keeps pausedSinceDelivery_, so a later delivery still returns
  // true.
  if (outcome != outbound::Outcome::kOk) return false;
  const bool resumed = pausedSinceDelivery_;
  pausedSinceDelivery_ = false;
  return resumed;
}

}  // namespace notify
