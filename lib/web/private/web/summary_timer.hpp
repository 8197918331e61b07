#pragma once

#include <chrono>
#include <optional>

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>

namespace web {

// Writes the lines that the once-a-second log lines hold back (the
// refusals', the shortage of descriptors') when they are due and no later
// event has written them: within a second after the last event. One for
// each loop, used on the loop's thread; it waits only while a line is held.
class SummaryTimer {
 public:
  using Clock = std::chrono::steady_clock;

  explicit SummaryTimer(boost::asio::io_context& io) : timer_(io) {}

  // A line is held until `due` (none: no line is held).
  void WriteAt(std::optional<Clock::time_point> due);
  // The loop ends: what is held is written now, and so is what is held
  // from now on.
  void Stop();

 private:
  void Fired(const boost::system::error_code& ec);
  // Writes the held lines due at `now` (all of them with `atOnce`) and waits
  // for those still held.
  void WriteHeld(Clock::time_point now, bool atOnce);

  boost::asio::steady_timer timer_;
  std::optional<Clock::time_point> waitingFor_;
  bool stopped_ = false;
};

}  // namespace web
