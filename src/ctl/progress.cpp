/*
 * Prints the progress of a stage at most once per interval, and its closing line at the end. Begin
 * resets the stage, Advance records the count and prints when the time has come, and End adds the
 * final count unless it was the last one printed.
 */
#include "ctl/progress.hpp"

#include <unistd.h>

#include <fmt/format.h>

#include "logging/logging.hpp"

namespace ctl {

namespace {

constexpr std::chrono::seconds kInterval{1};

}  // namespace

Progress::Progress(std::string command)
    : Progress(
          std::move(command), isatty(2) == 1, [] { return std::chrono::steady_clock::now(); },
          [](std::string_view line) { logging::WriteAll(2, line); }) {}

Progress::Progress(std::string command, bool shown, Clock clock, Write write)
    : command_(std::move(command)), shown_(shown), clock_(std::move(clock)), write_(std::move(write)) {}

void Progress::Begin(std::string_view doing, std::uint64_t total, std::string_view unit) {
  doing_ = doing;
  unit_ = unit;
  total_ = total;
  done_ = 0;
  anyShown_ = false;
  // The first line waits a full interval, so a short stage prints its closing line alone.
  if (shown_) next_ = clock_() + kInterval;
}

void Progress::Advance(std::uint64_t done) {
  done_ = done;
  if (!shown_) return;
  const auto now = clock_();
  if (now < next_) return;
  // Counted from now, so a long gap between calls is not followed by a burst of lines.
  next_ = now + kInterval;
  Show();
}

void Progress::End() {
  // anyShown_ tells a stage without a line from one whose last line said 0.
  if (!shown_ || (anyShown_ && lastShown_ == done_)) return;
  Show();
}

void Progress::Show() {
  lastShown_ = done_;
  anyShown_ = true;
  const std::string of = total_ != 0 ? fmt::format(" of {}", total_) : "";
  write_(fmt::format("{}: {} {}{} {}\n", command_, doing_, done_, of, unit_));
}

}  // namespace ctl
