/*
 * Checks how a LineBatch gathers records and writes them out on Flush. The tests add records,
 * flush into a local socket that keeps message boundaries, and compare the messages read back, so
 * both the text and its division into writes are visible.
 */
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "web/line_batch.hpp"

namespace web {
namespace {

// Every write the batch makes, as the reader of a message socket sees it
// (one message per write).
std::vector<std::string> WritesOf(LineBatch& batch) {
  int fds[2];
  EXPECT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, fds), 0);
  // The flush is over before the first read, on the same thread, so the socket has to hold
  // everything meanwhile.
  const int size = 1 << 20;
  ::setsockopt(fds[0], SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
  ::setsockopt(fds[1], SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
  batch.Flush(fds[0]);
  ::close(fds[0]);
  std::vector<std::string> writes;
  std::string message(1 << 16, '\0');
  for (;;) {
    const ssize_t n = ::recv(fds[1], message.data(), message.size(), 0);
    // The writing end is closed by now, so 0 comes after the last message and ends the loop.
    if (n <= 0) break;
    writes.emplace_back(message.data(), static_cast<std::size_t>(n));
  }
  ::close(fds[1]);
  return writes;
}

// The size includes the newline, so it must be at least 1: Record('a', 3) is "aa\n".
std::string Record(char fill, std::size_t size) { return std::string(size - 1, fill) + "\n"; }

TEST(LineBatchTest, OnlyTheFirstRecordOfATurnAsksForAFlush) {
  LineBatch batch;
  EXPECT_TRUE(batch.Add("a\n"));
  EXPECT_FALSE(batch.Add("b\n"));
  EXPECT_EQ(WritesOf(batch), (std::vector<std::string>{"a\nb\n"}));
  EXPECT_TRUE(batch.Add("c\n")) << "empty again after the flush";
}

// A record written in place that fails half way leaves nothing of itself.
TEST(LineBatchTest, ARecordThatFailsWhileWrittenLeavesNoPiece) {
  LineBatch batch;
  EXPECT_TRUE(batch.Add("a\n"));
  EXPECT_THROW(batch.AddWritten([](std::string& text) {
    text += "half";
    throw std::runtime_error("no memory");
  }),
               std::runtime_error);
  // False, because "a\n" is still waiting in the batch after the failure.
  EXPECT_FALSE(batch.AddWritten([](std::string& text) { text += "b\n"; }));
  EXPECT_EQ(WritesOf(batch), std::vector<std::string>{"a\nb\n"});
}

TEST(LineBatchTest, WritesHoldWholeRecordsOfAtMost4096Bytes) {
  struct Case {
    const char* name;
    std::vector<std::size_t> records;
    std::vector<std::size_t> writes;
  };
  // In the third case 3000 and 1500 would make 4500, over 4096, so the first record goes alone and
  // the other two share a write of 3000. The 5000-byte record exceeds the limit by itself and is
  // written whole, not split.
  const Case cases[] = {
      {"all fit", {1000, 1000, 2096}, {4096}},
      {"one byte over", {1000, 1000, 2097}, {2000, 2097}},
      {"a record that does not fit starts the next write", {3000, 1500, 1500}, {3000, 3000}},
      {"a longer record goes alone", {100, 5000, 100}, {100, 5000, 100}},
  };
  for (const Case& c : cases) {
    LineBatch batch;
    std::string all;
    char fill = 'a';
    for (const std::size_t size : c.records) {
      all += Record(fill++, size);
      // The line above has already advanced the letter, so one is taken off to add the same
      // record.
      batch.Add(Record(fill - 1, size));
    }
    std::vector<std::size_t> sizes;
    std::string joined;
    for (const std::string& w : WritesOf(batch)) {
      sizes.push_back(w.size());
      joined += w;
    }
    EXPECT_EQ(sizes, c.writes) << c.name;
    EXPECT_EQ(joined, all) << c.name;
  }
}

}  // namespace
}  // namespace web
