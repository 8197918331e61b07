/*
 * Checks that the first shortage of descriptors gives a log line at once, while those in the
 * following second are held and summed up in one later line.
 */
#include "web/shortage_lines.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace web {
namespace {

using namespace std::chrono_literals;

const ShortageLines::Clock::time_point kStart = ShortageLines::Clock::time_point() + 1000s;

TEST(ShortageLinesTest, TheHeldLineCountsSinceTheLastWithTheLatestCause) {
  ShortageLines lines;
  const SheddingQueue::Shed oneIdle{1, 0};
  EXPECT_EQ(lines.Note(kStart, "accept: Too many open files", oneIdle, false, 60, 64),
            "web: short of descriptors (accept: Too many open files; limit 64, 60 connections open): 1 times since "
            "the last line; closed 1 idle and 0 incomplete connections, 0 new ones unserved");
  EXPECT_FALSE(lines.Note(kStart + 10ms, "accept: Too many open files", SheddingQueue::Shed{0, 1}, false, 61, 64));
  EXPECT_FALSE(lines.Note(kStart + 20ms, "connections near the descriptor limit", SheddingQueue::Shed{}, true, 62, 64));
  EXPECT_EQ(lines.HeldUntil(), kStart + 1s);
  // The two held notes are added up: one incomplete connection closed by the first, one new
  // connection unserved from the second's `true`. Cause and connection count (62) come from the
  // latest note.
  EXPECT_EQ(lines.Held(kStart + 1s),
            "web: short of descriptors (connections near the descriptor limit; limit 64, 62 connections open): 2 "
            "times since the last line; closed 0 idle and 1 incomplete connections, 1 new ones unserved");
  EXPECT_FALSE(lines.HeldUntil());
}

}  // namespace
}  // namespace web
