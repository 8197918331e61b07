/*
 * Runs one timer that writes held refusal and shortage lines when they fall due, then arms itself
 * for the earliest still waiting. After Stop nothing waits: WriteAt with a due time writes at
 * once.
 */
#include "web/summary_timer.hpp"

#include <algorithm>

#include "web/refusals.hpp"
#include "web/shortage_lines.hpp"

namespace web {

void SummaryTimer::WriteAt(std::optional<Clock::time_point> due) {
  if (!due) return;
  if (stopped_) {
    WriteHeld(Clock::now(), true);
    return;
  }
  // An earlier wait suffices: when it fires, WriteHeld arms the timer again for whatever remains.
  if (waitingFor_ && *waitingFor_ <= *due) return;
  waitingFor_ = due;
  timer_.expires_at(*due);
  timer_.async_wait([this](const boost::system::error_code& ec) { Fired(ec); });
}

void SummaryTimer::Stop() {
  stopped_ = true;
  waitingFor_.reset();
  timer_.cancel();
  WriteHeld(Clock::now(), true);
}

void SummaryTimer::Fired(const boost::system::error_code& ec) {
  // Cancelled: by the stop, or by an earlier wait that replaced this one.
  if (ec == boost::asio::error::operation_aborted) return;
  waitingFor_.reset();
  WriteHeld(Clock::now(), false);
}

void SummaryTimer::WriteHeld(Clock::time_point now, bool atOnce) {
  std::optional<Clock::time_point> next;
  for (const std::optional<Clock::time_point> due : {WriteHeldRefusals(now, atOnce), WriteHeldShortage(now, atOnce)}) {
    if (due) next = next ? std::min(*next, *due) : *due;
  }
  // An at-once write must not arm again: once stopped, WriteAt would call straight back into here.
  if (!atOnce) WriteAt(next);
}

}  // namespace web
