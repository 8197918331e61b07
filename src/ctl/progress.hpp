#pragma once

// How far long work has come, for an owner who waits at a terminal: lines
// such as "import: writing 1200 of 56000 entries" on standard error, while
// it is a terminal, at most one a second, and each stage's total when it
// ends. Nothing when standard error is a file or a pipe; the final count is
// the command's own.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace ctl {

class Progress {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  using Write = std::function<void(std::string_view line)>;

  // On standard error while it is a terminal; `command` starts each line.
  explicit Progress(std::string command);
  Progress(std::string command, bool shown, Clock clock, Write write);

  // A stage of `total` `unit`s ("bytes", "entries"); a total of 0 is not known.
  void Begin(std::string_view doing, std::uint64_t total, std::string_view unit);
  // `done` units of the stage so far: a line once a second has passed since
  // the stage began or since the last line.
  void Advance(std::uint64_t done);
  // The stage's last line, unless the last one shown said it already.
  void End();

 private:
  void Show();

  std::string command_;
  bool shown_;
  Clock clock_;
  Write write_;
  std::string doing_;
  std::string unit_;
  std::uint64_t total_ = 0;
  std::uint64_t done_ = 0;
  std::uint64_t lastShown_ = 0;
  bool anyShown_ = false;
  std::chrono::steady_clock::time_point next_;
};

}  // namespace ctl
