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

}  // namespace

LineQueue::LineQueue(std::size_t capacity, Sink sink, Summary summary)
    : capacity_(capacity), sink_(std::move(sink)), summary_(std::move(summary)) {
  writer_ = std::thread([this] { Run(); });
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

bool LineQueue::Push(Stream stream, std::string_view text, Keep keep) {
  if (text.empty()) return true;
  std::string copy(text);  // made before the lock is taken
  std::unique_lock lock(mutex_);
  if (keep == Keep::kAlways) {
    written_.wait(lock, [&] { return HasRoom(copy.size()); });
  } else if (dropping_ || !HasRoom(copy.size())) {
    const std::uint64_t lines = LinesIn(copy);
    unreported_[Index(stream)] += lines;
    dropped_[Index(stream)] += lines;
    dropping_ = true;
    return false;
  }
  // The writer sleeps only on an empty queue.
  const bool wake = queue_.empty();
  bytes_ += copy.size();
  queue_.push_back({stream, std::move(copy)});
  const std::uint64_t ticket = ++entriesQueued_;
  if (keep == Keep::kIfRoom) {
    lock.unlock();
    if (wake) work_.notify_one();
    return true;
  }
  if (wake) work_.notify_one();
  written_.wait(lock, [&] { return entriesWritten_ >= ticket; });
  return true;
}

bool LineQueue::Drain(std::chrono::milliseconds bound) {
  std::unique_lock lock(mutex_);
  return written_.wait_for(lock, bound, [this] { return bytes_ == 0; });
}

std::uint64_t LineQueue::Dropped(Stream stream) const {
  std::lock_guard lock(mutex_);
  return dropped_[Index(stream)];
}

void LineQueue::Written(std::size_t entries, std::size_t bytes) {
  entriesWritten_ += entries;
  bytes_ -= bytes;
  if (dropping_ && bytes_ <= capacity_ / 2) {
    dropping_ = false;
    for (Stream stream : {Stream::kStdout, Stream::kStderr}) {
      std::uint64_t& count = unreported_[Index(stream)];
      if (count == 0) continue;
      std::string line = summary_(stream, count);
      count = 0;
      bytes_ += line.size();
      queue_.push_back({stream, std::move(line)});
      ++entriesQueued_;
    }
  }
  written_.notify_all();
}

void LineQueue::Run() {
  // Signals go to the threads that wait for them, never to this one.
  sigset_t all;
  ::sigfillset(&all);
  ::pthread_sigmask(SIG_BLOCK, &all, nullptr);

  std::unique_lock lock(mutex_);
  std::string joined;
  for (;;) {
    work_.wait(lock, [this] { return !queue_.empty() || stopping_; });
    if (queue_.empty()) return;
    std::deque<Entry> taken;
    taken.swap(queue_);
    lock.unlock();
    // Neighbouring texts of one stream go out in one write, up to kMaxWrite.
    for (std::size_t i = 0; i < taken.size();) {
      const Stream stream = taken[i].stream;
      std::size_t end = i + 1;
      std::size_t size = taken[i].text.size();
      while (end < taken.size() && taken[end].stream == stream && size + taken[end].text.size() <= kMaxWrite) {
        size += taken[end++].text.size();
      }
      if (end == i + 1) {
        sink_(stream, taken[i].text);
      } else {
        joined.clear();
        for (std::size_t k = i; k < end; ++k) joined += taken[k].text;
        sink_(stream, joined);
      }
      lock.lock();
      Written(end - i, size);
      lock.unlock();
      i = end;
    }
    lock.lock();
  }
}

}  // namespace logging
