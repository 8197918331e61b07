#include "web/refusals.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace web {
namespace {

using namespace std::chrono_literals;
using Clock = RefusalLines::Clock;

const Clock::time_point kStart = Clock::time_point() + 1000s;

std::string Tail(const std::optional<std::string>& line) {
  if (!line) return "(none)";
  return line->substr(line->find(" | ") + 3);  // after the time stamp
}

// A lone refusal has a line of its own; a burst one line a second, counting
// every kind.
TEST(RefusalLinesTest, OneLineASecondCountingTheRest) {
  RefusalLines lines;
  EXPECT_EQ(Tail(lines.Note(Refusal::kMemory, "192.0.2.1:4000", kStart)),
            "refused: 503 request memory | 192.0.2.1:4000\n");
  EXPECT_FALSE(lines.Note(Refusal::kMemory, "192.0.2.1:4001", kStart + 100ms));
  EXPECT_FALSE(lines.Note(Refusal::kSlow, "192.0.2.2:4000", kStart + 500ms));
  EXPECT_FALSE(lines.Note(Refusal::kSlowReader, "192.0.2.3:4000", kStart + 999ms));
  EXPECT_EQ(Tail(lines.Note(Refusal::kMemory, "192.0.2.4:4000", kStart + 1s)),
            "refused 4 since the last line (503 request memory: 2, 408 too slow: 1, closed reading too slowly: 1) "
            "| the last 192.0.2.4:4000\n");
  EXPECT_EQ(Tail(lines.Note(Refusal::kSlow, "192.0.2.5:4000", kStart + 3s)),
            "refused: 408 too slow | 192.0.2.5:4000\n");
}

// The refusals held after a burst have their line a second after the last
// line, with no refusal after them.
TEST(RefusalLinesTest, WhatABurstHeldIsDueASecondAfterTheLastLine) {
  RefusalLines lines;
  EXPECT_FALSE(lines.HeldUntil()) << "nothing held";
  ASSERT_TRUE(lines.Note(Refusal::kMemory, "192.0.2.1:4000", kStart));
  EXPECT_FALSE(lines.HeldUntil()) << "a lone refusal has its line";
  EXPECT_FALSE(lines.Note(Refusal::kSlow, "192.0.2.2:4000", kStart + 200ms));
  EXPECT_FALSE(lines.Note(Refusal::kSlow, "192.0.2.3:4000", kStart + 300ms));
  EXPECT_EQ(lines.HeldUntil(), kStart + 1s);
  EXPECT_FALSE(lines.Held(kStart + 999ms)) << "not before its second";
  EXPECT_EQ(Tail(lines.Held(kStart + 1s)),
            "refused 2 since the last line (503 request memory: 0, 408 too slow: 2, closed reading too slowly: 0) "
            "| the last 192.0.2.3:4000\n");
  EXPECT_FALSE(lines.HeldUntil());
  EXPECT_FALSE(lines.Held(kStart + 5s)) << "written once";
  // The held line counts as a line: the next refusal within its second is held.
  EXPECT_FALSE(lines.Note(Refusal::kSlowReader, "192.0.2.4:4000", kStart + 1500ms));
  EXPECT_EQ(lines.HeldUntil(), kStart + 2s);
  EXPECT_EQ(Tail(lines.Held(kStart + 1600ms, true)), "refused: closed reading too slowly | 192.0.2.4:4000\n")
      << "at once, at the stop; one held refusal is told as a lone one";
}

}  // namespace
}  // namespace web
