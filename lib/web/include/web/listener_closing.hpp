#pragma once

namespace web {

// When a listener closes during a stop of the loops it serves on.
enum class ListenerClosing {
  // Stops accepting when the stop begins; its connections are part of the
  // drain (counted, answered with "Connection: close", idle ones closed).
  kAtStop,
  // Keeps accepting and serving until the drain of the others has ended
  // (an operator's port that answers readiness while the process stops);
  // its connections do not hold the drain up and are closed at its end.
  kAfterDrain,
};

}  // namespace web
