// The bounded queue of output lines: dropping and counting while it is full,
// the line that says how many were dropped, the lines that wait instead.

#include "logging/line_queue.hpp"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

using logging::Keep;
using logging::LineQueue;
using logging::Stream;
using namespace std::chrono_literals;

// A reader that takes nothing until it is let go: the writer's first write
// stays in flight until then.
class HeldReader {
 public:
  // Runs on the queue's writer. The count goes up before the wait, so WaitForAWrite can see a
  // write that is still in flight, and waiting releases the mutex, so the test can call the other
  // methods meanwhile.
  void Write(Stream stream, std::string_view text) {
    std::unique_lock lock(mutex_);
    ++writes_;
    changed_.notify_all();
    changed_.wait(lock, [this] { return open_; });
    (stream == Stream::kStdout ? stdout_ : stderr_) += text;
  }
  // Waits (bounded) until the writer is in its first write.
  bool WaitForAWrite() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 10s, [this] { return writes_ > 0; });
  }
  // Opens the reader for good: nothing closes it again, so later writes pass without waiting.
  void LetGo() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  std::string Out(Stream stream) {
    std::lock_guard lock(mutex_);
    return stream == Stream::kStdout ? stdout_ : stderr_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
  int writes_ = 0;
  std::string stdout_;
  std::string stderr_;
};

std::string Summary(Stream stream, std::uint64_t dropped) {
  return (stream == Stream::kStdout ? "<out: " : "<err: ") + std::to_string(dropped) + " dropped>\n";
}

// The size includes the line end: Line('a', 40) is 39 letters and a newline. It must be at least
// 1, as size - 1 would wrap around at 0.
std::string Line(char fill, std::size_t size) { return std::string(size - 1, fill) + "\n"; }

class LineQueueTest : public ::testing::Test {
 protected:
  // 100 bytes: the first line in flight and the second queued fill it.
  HeldReader reader_;
  // Declared after reader_ so that it is destroyed first, while the reader its callback uses still
  // exists.
  LineQueue queue_{100, [this](Stream stream, std::string_view text) { reader_.Write(stream, text); }, Summary};

  // Leaves 40 bytes in flight and 40 queued, 80 of the 100, so another 40 cannot fit. Waiting
  // between the pushes makes sure the first line was taken alone; otherwise both might go out in
  // one write and the state would depend on timing.
  void FillWithTwoLines() {
    ASSERT_TRUE(queue_.Push(Stream::kStdout, Line('a', 40), Keep::kIfRoom));
    ASSERT_TRUE(reader_.WaitForAWrite());
    ASSERT_TRUE(queue_.Push(Stream::kStdout, Line('b', 40), Keep::kIfRoom));
  }
};

TEST_F(LineQueueTest, FullQueueDropsAndCountsThenOneLinePerStreamSaysHowMany) {
  FillWithTwoLines();
  EXPECT_FALSE(queue_.Push(Stream::kStdout, Line('c', 40), Keep::kIfRoom));
  // Once full, lines that would fit are dropped too until the writer has
  // caught up; a text of several lines counts each.
  EXPECT_FALSE(queue_.Push(Stream::kStdout, "d\ne\n", Keep::kIfRoom));
  EXPECT_FALSE(queue_.Push(Stream::kStderr, "f\n", Keep::kIfRoom));
  // One for the line of c, two for the text of d and e. The line for stderr was refused as well,
  // since both streams share one capacity, but each has its own count.
  EXPECT_EQ(queue_.Dropped(Stream::kStdout), 3u);
  EXPECT_EQ(queue_.Dropped(Stream::kStderr), 1u);

  reader_.LetGo();
  // The writer must catch up first, or the next two lines would be dropped like those before them.
  ASSERT_TRUE(queue_.Drain(10s));
  EXPECT_TRUE(queue_.Push(Stream::kStdout, "g\n", Keep::kIfRoom));
  EXPECT_TRUE(queue_.Push(Stream::kStderr, "h\n", Keep::kIfRoom));
  ASSERT_TRUE(queue_.Drain(10s));
  // The summary stands where the gap was, after the last line kept and before the next one
  // accepted.
  EXPECT_EQ(reader_.Out(Stream::kStdout), Line('a', 40) + Line('b', 40) + "<out: 3 dropped>\ng\n");
  EXPECT_EQ(reader_.Out(Stream::kStderr), "<err: 1 dropped>\nh\n");
  // The totals stay; a later gap gets a line of its own count.
  EXPECT_EQ(queue_.Dropped(Stream::kStdout), 3u);
}

TEST_F(LineQueueTest, WaitingLinesAreNeverDroppedAndKeepTheirOrder) {
  FillWithTwoLines();
  EXPECT_FALSE(queue_.Push(Stream::kStdout, Line('d', 40), Keep::kIfRoom));
  std::vector<bool> pushed;
  // A kAlways push waits while the queue is full, so it needs a thread of its own: made from the
  // test's thread, it would block before LetGo is reached. The vector is read only after the join,
  // so it needs no lock.
  std::thread recovery([&] {
    for (char fill : {'x', 'y', 'z'}) pushed.push_back(queue_.Push(Stream::kStdout, Line(fill, 40), Keep::kAlways));
  });
  reader_.LetGo();
  recovery.join();
  // Each returned once written.
  const std::string out = reader_.Out(Stream::kStdout);
  EXPECT_EQ(pushed, (std::vector<bool>{true, true, true}));
  const std::size_t x = out.find(Line('x', 40));
  const std::size_t y = out.find(Line('y', 40));
  const std::size_t z = out.find(Line('z', 40));
  EXPECT_EQ(out.find(Line('a', 40) + Line('b', 40)), 0u) << out;
  ASSERT_NE(z, std::string::npos) << out;
  EXPECT_LT(x, y);
  EXPECT_LT(y, z);
  // Only the presence of the summary is checked, not its place among the waiting lines.
  EXPECT_NE(out.find("<out: 1 dropped>\n"), std::string::npos) << out;
  EXPECT_EQ(queue_.Dropped(Stream::kStdout), 1u);
}

TEST_F(LineQueueTest, TextLongerThanTheCapacityGoesWhenTheQueueIsEmpty) {
  reader_.LetGo();
  // At 250 bytes against a capacity of 100 this text could never fit by size alone, so an empty
  // queue has to accept it whole.
  const std::string longer = Line('l', 250);
  EXPECT_TRUE(queue_.Push(Stream::kStderr, longer, Keep::kIfRoom));
  ASSERT_TRUE(queue_.Drain(10s));
  EXPECT_EQ(reader_.Out(Stream::kStderr), longer);
}

TEST_F(LineQueueTest, DrainIsBoundedWhileTheReaderTakesNothing) {
  FillWithTwoLines();
  // Giving up after 20 ms loses nothing: the same lines are still there for the second drain,
  // which succeeds once the reader moves.
  EXPECT_FALSE(queue_.Drain(20ms));
  reader_.LetGo();
  EXPECT_TRUE(queue_.Drain(10s));
}

TEST(LineQueueWritesTest, WritesEndAtALineEndAndHoldAtMostTheLimitUnlessOneLineIsLonger) {
  std::mutex mutex;
  std::vector<std::string> writes;
  std::string all;
  {
    // The inner scope ends the queue before the results are read, so writes needs no lock
    // afterwards.
    LineQueue queue(
        8 << 20,
        [&](Stream, std::string_view text) {
          std::lock_guard lock(mutex);
          writes.emplace_back(text);
        },
        Summary);
    for (std::size_t size : {std::size_t{1000}, LineQueue::kMaxWrite + 10, std::size_t{30}}) {
      for (int i = 0; i < 70; ++i) {
        const std::string line = Line(static_cast<char>('a' + i % 26), size);
        all += line;
        ASSERT_TRUE(queue.Push(Stream::kStdout, line, Keep::kIfRoom));
      }
    }
    ASSERT_TRUE(queue.Drain(10s));
  }
  std::string joined;
  for (const std::string& w : writes) {
    EXPECT_EQ(w.back(), '\n');
    if (w.size() > LineQueue::kMaxWrite) {
      EXPECT_EQ(w.find('\n'), w.size() - 1) << "a longer line goes alone";
    }
    joined += w;
  }
  EXPECT_EQ(joined, all);
  // 210 lines were pushed, so fewer writes than that prove some lines were joined.
  EXPECT_LT(writes.size(), 70u * 3) << "neighbouring lines share writes";
}

// Many threads at once, as the event loops: each stream keeps each
// thread's order, and every line is written or counted.
TEST(LineQueueOrderTest, EveryLineIsWrittenOrCountedInEachThreadsOrder) {
  std::mutex mutex;
  std::string written;
  // The 4096 bytes are far less than the 20000 lines need, so drops are likely but not required:
  // the sums below hold either way.
  LineQueue queue(
      4096,
      [&](Stream, std::string_view text) {
        std::lock_guard lock(mutex);
        written += text;
      },
      [](Stream, std::uint64_t dropped) { return "dropped " + std::to_string(dropped) + "\n"; });
  constexpr int kThreads = 4;
  constexpr int kLines = 5000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&queue, t] {
      for (int i = 0; i < kLines; ++i) {
        queue.Push(Stream::kStdout, std::to_string(t) + " " + std::to_string(i) + "\n", Keep::kIfRoom);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  ASSERT_TRUE(queue.Drain(10s));
  std::vector<int> last(kThreads, -1);
  std::uint64_t lines = 0;
  std::uint64_t reported = 0;
  std::size_t start = 0;
  for (std::size_t end; (end = written.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = written.substr(start, end - start);
    if (line.starts_with("dropped ")) {
      // "dropped 12" gives 12, since the prefix is 8 characters long.
      reported += std::stoull(line.substr(8));
      continue;
    }
    const int t = std::stoi(line);
    const int i = std::stoi(line.substr(line.find(' ') + 1));
    EXPECT_GT(i, last[t]) << line;
    last[t] = i;
    ++lines;
  }
  // Holds only if Drain also writes the summary of a last gap that no later line followed.
  EXPECT_EQ(reported, queue.Dropped(Stream::kStdout));
  EXPECT_EQ(lines + reported, std::uint64_t{kThreads} * kLines);
}

}  // namespace
