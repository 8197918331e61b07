#include "logging/line_queue.hpp"

#include <signal.h>

#include <algorithm>

namespace logging {

namespace {

std::size_t Index(Stream stream) { return stream == Stream::kStdout ? 0 : 1; }

std::uint64_t LinesIn(std::string_view text) {
  const auto feeds = static_cast<std::uint64_t>(std::count(text.begin(), text.end(), '\n'));
  return std::max<std::uint64_t>(feeds, 1);
}

// A buffer grown by a rare long text is not kept at that size.
constexpr std::size_t kKeptBuffer = 4 * LineQueue::kMaxWrite;

}  // namespace

LineQueue::LineQueue(std::size_t capacity, Sink sink, Summary summary)
    : capacity_(capacity), sink_(std::move(sink)), summary_(std::move(summary)) {
  writer_ = std::thread([this] { Write(); });
}

LineQueue::~LineQueue() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  work_.notify_one();
  writer_.join();
}

bool LineQueue::HasRoom(std::size_t size) const { return bytes_ == 0 || bytes_ + size <= capacity_; }

bool LineQueue::WriteNow() const { return stopping_ || waiting_ > 0 || bytes_ >= capacity_ / 2; }

void LineQueue::Append(Stream stream, std::string_view text) {
  Runs& q = queue_;
  if (q.used == 0 || q.runs[q.used - 1].stream != stream) {
    if (q.used == q.runs.size()) q.runs.emplace_back();
    q.runs[q.used].stream = stream;
    q.runs[q.used].text.clear();
    ++q.used;
  }
  q.runs[q.used - 1].text += text;
  bytes_ += text.size();
  bytesQueued_ += text.size();
}

bool LineQueue::Push(Stream stream, std::string_view text, Keep keep) {
  if (text.empty()) return true;
  std::unique_lock lock(mutex_);
  if (keep == Keep::kAlways) {
    ++waiting_;
    work_.notify_one();  // the writer gathers no longer
    written_.wait(lock, [&] { return HasRoom(text.size()); });
  } else if (dropping_ || !HasRoom(text.size())) {
    const std::uint64_t lines = LinesIn(text);
    unreported_[Index(stream)] += lines;
    dropped_[Index(stream)] += lines;
    dropping_ = true;
    return false;
  }
  // The writer sleeps on an empty queue, or gathers and wakes by itself.
  const bool wake = queue_.used == 0 && !gathering_;
  Append(stream, text);
  if (keep == Keep::kIfRoom) {
    lock.unlock();
    if (wake) work_.notify_one();
    return true;
  }
  const std::uint64_t ticket = bytesQueued_;
  work_.notify_one();
  written_.wait(lock, [&] { return bytesWritten_ >= ticket; });
  --waiting_;
  return true;
}

bool LineQueue::Drain(std::chrono::milliseconds bound) {
  std::unique_lock lock(mutex_);
  ++waiting_;
  work_.notify_one();
  const bool drained = written_.wait_for(lock, bound, [this] { return bytes_ == 0; });
  --waiting_;
  return drained;
}

std::uint64_t LineQueue::Dropped(Stream stream) const {
  std::lock_guard lock(mutex_);
  return dropped_[Index(stream)];
}

void LineQueue::Written(std::size_t bytes) {
  bytes_ -= bytes;
  bytesWritten_ += bytes;
  if (dropping_ && bytes_ <= capacity_ / 2) {
    dropping_ = false;
    for (Stream stream : {Stream::kStdout, Stream::kStderr}) {
      std::uint64_t& count = unreported_[Index(stream)];
      if (count == 0) continue;
      Append(stream, summary_(stream, count));
      count = 0;
    }
  }
  written_.notify_all();
}

void LineQueue::WriteOut(const Run& run) {
  // Pieces of at most kMaxWrite that end at a line's end (a longer line
  // goes whole), each counted as written once out.
  const std::string_view text = run.text;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.size();
    if (end - start > kMaxWrite) {
      std::size_t feed = text.rfind('\n', start + kMaxWrite - 1);
      if (feed == std::string_view::npos || feed < start) feed = text.find('\n', start);
      end = feed == std::string_view::npos ? text.size() : feed + 1;
    }
    sink_(run.stream, text.substr(start, end - start));
    std::lock_guard lock(mutex_);
    Written(end - start);
    start = end;
  }
}

void LineQueue::Write() {
  // Signals go to the threads that wait for them, never to this one.
  sigset_t all;
  ::sigfillset(&all);
  ::pthread_sigmask(SIG_BLOCK, &all, nullptr);

  std::unique_lock lock(mutex_);
  // Busy (lines came again soon after the last write): what comes during
  // the next kGather joins one write, so a busy server makes a few large
  // writes; meanwhile pushes do not wake this thread, which sleeps the
  // gathering time through. After a pause, a line goes out at once.
  bool busy = false;
  for (;;) {
    if (busy) {
      gathering_ = true;
      work_.wait_for(lock, kGather, [this] { return WriteNow(); });
      gathering_ = false;
    }
    if (queue_.used == 0) {
      const auto idleSince = std::chrono::steady_clock::now();
      work_.wait(lock, [this] { return queue_.used > 0 || stopping_; });
      if (queue_.used == 0) return;
      busy = std::chrono::steady_clock::now() - idleSince < kGather;
      if (busy) continue;
    }
    std::swap(queue_, writing_);
    queue_.used = 0;
    lock.unlock();
    for (std::size_t i = 0; i < writing_.used; ++i) {
      Run& run = writing_.runs[i];
      WriteOut(run);
      run.text.clear();
      if (run.text.capacity() > kKeptBuffer) std::string().swap(run.text);
    }
    lock.lock();
  }
}

}  // namespace logging
