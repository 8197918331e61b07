#pragma once

#include <atomic>

#include "web/loop.hpp"

namespace web {

// Counts a request from its first byte until its answer went out (or the
// connection ended), for the stop's report; a request on a listener that
// stays open through the drain is not counted.
class RequestInFlight {
 public:
  RequestInFlight(Loop& loop, bool counted) : loop_(loop), finished_(!counted) {
    if (counted) loop_.inFlight.fetch_add(1, std::memory_order_relaxed);
  }
  ~RequestInFlight() { Finish(); }
  RequestInFlight(const RequestInFlight&) = delete;
  RequestInFlight& operator=(const RequestInFlight&) = delete;

  void Finish() {
    if (finished_) return;
    finished_ = true;
    loop_.inFlight.fetch_sub(1, std::memory_order_relaxed);
    if (loop_.stopping) loop_.finishedWhileStopping.fetch_add(1, std::memory_order_relaxed);
  }

 private:
  Loop& loop_;
  bool finished_;
};

}  // namespace web
