#pragma once

// A bounded queue of output lines and the one thread that writes them, so
// that whoever logs never waits for the reader of the output.

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace logging {

enum class Stream : std::uint8_t { kStdout, kStderr };

enum class Keep : std::uint8_t {
  kIfRoom,  // dropped (and counted) while the queue is full
  kAlways,  // waits for room instead, then until it has been written
};

// Texts pushed are whole lines (one or more, each ending in a line feed);
// they are written in the order pushed, in writes of at most kMaxWrite that
// never split a line (a longer line goes alone). When a kIfRoom text finds the
// queue full, it is dropped, and so is every kIfRoom text after it until the
// writer has caught up (the queue is down to half its capacity); then, for
// each stream that lost lines, the line `summary` makes (saying how many)
// goes into the queue before anything pushed later.
class LineQueue {
 public:
  // Writes all of `text` on `stream`.
  using Sink = std::function<void(Stream stream, std::string_view text)>;
  using Summary = std::function<std::string(Stream stream, std::uint64_t dropped)>;

  static constexpr std::size_t kMaxWrite = 64 * 1024;
  // How long the writer, when lines keep coming, lets them gather before it
  // writes them, unless someone waits for it or the queue is half full.
  static constexpr std::chrono::milliseconds kGather{1};

  // `capacity`: the bytes queued or being written at most (a single text
  // longer than that goes when the queue is empty).
  LineQueue(std::size_t capacity, Sink sink, Summary summary);
  // Writes what is queued, then ends the writer.
  ~LineQueue();
  LineQueue(const LineQueue&) = delete;
  LineQueue& operator=(const LineQueue&) = delete;

  // False when the text was dropped.
  bool Push(Stream stream, std::string_view text, Keep keep);

  // Waits until everything pushed so far has been written, at most `bound`;
  // false when that ran out first.
  bool Drain(std::chrono::milliseconds bound);

  // Lines dropped on `stream` since the start.
  std::uint64_t Dropped(Stream stream) const;

 private:
  // Neighbouring texts of one stream, joined. The buffers are kept and
  // reused, so that a push copies bytes and allocates nothing.
  struct Run {
    Stream stream = Stream::kStdout;
    std::string text;
  };
  struct Runs {
    std::vector<Run> runs;
    std::size_t used = 0;  // runs[0, used) hold text
  };

  // Under the lock.
  bool HasRoom(std::size_t size) const;
  bool WriteNow() const;
  void Append(Stream stream, std::string_view text);
  void Written(std::size_t bytes);

  void Write();  // the writer's thread
  void WriteOut(const Run& run);

  const std::size_t capacity_;
  const Sink sink_;
  const Summary summary_;

  mutable std::mutex mutex_;
  std::condition_variable work_;     // to the writer: something queued, or stop
  std::condition_variable written_;  // to the waiting: room made, or all written
  Runs queue_;
  Runs writing_;                    // the writer's, outside the lock
  std::size_t bytes_ = 0;           // queued and being written
  std::uint64_t bytesQueued_ = 0;   // since the start, written or not
  std::uint64_t bytesWritten_ = 0;  // since the start
  bool dropping_ = false;
  int waiting_ = 0;  // Keep::kAlways pushes and drains waiting
  bool stopping_ = false;
  bool gathering_ = false;                     // the writer sleeps kGather, not to be woken for more lines
  std::array<std::uint64_t, 2> unreported_{};  // dropped, not yet summarised
  std::array<std::uint64_t, 2> dropped_{};
  std::thread writer_;
};

}  // namespace logging
