#pragma once

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "web/summary_timer.hpp"

namespace web {

// The pace of a log line written once a second at most: a line for an event
// when none was written in the last second; else the event is held, and the
// next line tells of it: the next event's, a second after the last line at
// the soonest, or the held events' own once that second has passed.
class LinePace {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::seconds kInterval{1};

  // Whether an event at `now` gets a line (which then tells of the events
  // held before it too); if not, the event is held.
  bool Event(Clock::time_point now);
  // Whether the events held get their line at `now`: a second after the
  // last line or later, or whenever with `atOnce`.
  bool HeldLine(Clock::time_point now, bool atOnce = false);
  // When the line of the events held is due; nothing held: none.
  std::optional<Clock::time_point> HeldUntil() const;

 private:
  std::optional<Clock::time_point> last_;  // the last line
  bool held_ = false;
};

// Lines of events at a LinePace, for any thread. `Counts` gathers the
// events (`Add`) and makes the line of those gathered, which it then
// gathers from nothing again (`Line`). Report and WriteHeld write the lines
// with `write`.
template <class Counts>
class PacedLines {
 public:
  using Clock = LinePace::Clock;
  using Writer = void (*)(std::string_view line);

  explicit PacedLines(Writer write = nullptr) : write_(write) {}

  // An event at `now`: its line is written, or `timer` (the loop's) is to
  // write the line held unless a later event writes it first.
  template <class... Event>
  void Report(SummaryTimer& timer, Clock::time_point now, const Event&... event) {
    if (const std::optional<std::string> line = Note(now, event...)) {
      write_(*line);
    } else {
      timer.WriteAt(HeldUntil());
    }
  }

  // Writes the line of the events held when it is due at `now` (or with
  // `atOnce`); when it is due, if it is still held.
  std::optional<Clock::time_point> WriteHeld(Clock::time_point now, bool atOnce) {
    if (const std::optional<std::string> line = Held(now, atOnce)) write_(*line);
    return HeldUntil();
  }

  // An event at `now`: the line to write, if any.
  template <class... Event>
  std::optional<std::string> Note(Clock::time_point now, const Event&... event) {
    const std::lock_guard lock(mutex_);
    counts_.Add(event...);
    if (!pace_.Event(now)) return std::nullopt;
    return counts_.Line();
  }

  // The line of the events held, when it is due at `now` (or with
  // `atOnce`).
  std::optional<std::string> Held(Clock::time_point now, bool atOnce = false) {
    const std::lock_guard lock(mutex_);
    if (!pace_.HeldLine(now, atOnce)) return std::nullopt;
    return counts_.Line();
  }

  // When that line is due; none held: none.
  std::optional<Clock::time_point> HeldUntil() {
    const std::lock_guard lock(mutex_);
    return pace_.HeldUntil();
  }

 private:
  Writer write_;
  std::mutex mutex_;
  LinePace pace_;
  Counts counts_;
};

}  // namespace web
