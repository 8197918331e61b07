#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "web/client_address.hpp"
#include "web/request_memory.hpp"
#include "web/taken_window.hpp"

namespace web {
namespace {

TEST(MemoryBudgetTest, ChargesGrowAndShrinkWithinTheBound) {
  MemoryBudget budget(100, 1);
  MemoryCharge first(budget, "a");
  MemoryCharge second(budget, "b");
  EXPECT_TRUE(first.Set(60));
  EXPECT_FALSE(second.Set(41)) << "60 + 41 passes 100";
  EXPECT_EQ(second.Charged(), 0u) << "a refused charge stays as it was";
  EXPECT_TRUE(second.Set(40)) << "60 + 40 is the bound itself";
  EXPECT_EQ(budget.Held(), 100u);
  EXPECT_TRUE(first.Set(10));
  EXPECT_EQ(budget.Held(), 50u);
  EXPECT_TRUE(second.Set(90));
  EXPECT_EQ(first.Peak(), 60u);
  EXPECT_EQ(second.Peak(), 90u);
}

TEST(MemoryBudgetTest, AChargeGivesItsBytesBackWhenItEnds) {
  MemoryBudget budget(1000, 1);
  {
    MemoryCharge charge(budget, "a");
    ASSERT_TRUE(charge.Set(700));
    EXPECT_EQ(budget.Held(), 700u);
    EXPECT_EQ(budget.HeldBy("a"), 700u);
  }
  EXPECT_EQ(budget.Held(), 0u);
  EXPECT_EQ(budget.HeldBy("a"), 0u);
  MemoryCharge next(budget, "a");
  EXPECT_TRUE(next.Set(1000));
}

TEST(MemoryBudgetTest, HugeRequestsDoNotWrapAround) {
  MemoryBudget budget(100, 1);
  MemoryCharge held(budget, "a");
  ASSERT_TRUE(held.Set(50));
  EXPECT_FALSE(budget.Take("a", UINT64_MAX - 10));
  EXPECT_FALSE(budget.Take("b", UINT64_MAX - 10));
  EXPECT_FALSE(budget.Take("b", 101));
  EXPECT_EQ(budget.Held(), 50u);
}

// One client's requests together hold at most its share; the others keep
// the rest of the bound.
TEST(MemoryBudgetTest, OneClientHoldsAtMostItsShare) {
  MemoryBudget budget(1600, 16);
  ASSERT_EQ(budget.ClientBound(), 100u);
  MemoryCharge first(budget, "192.0.2.1");
  MemoryCharge second(budget, "192.0.2.1");
  EXPECT_TRUE(first.Set(70));
  EXPECT_FALSE(second.Set(31)) << "the client's two requests pass its share";
  EXPECT_TRUE(second.Set(30));
  MemoryCharge other(budget, "192.0.2.2");
  EXPECT_TRUE(other.Set(100)) << "another address has a share of its own";
  EXPECT_TRUE(first.Set(0));
  EXPECT_TRUE(second.Set(100)) << "what a request gives back is the client's again";
  EXPECT_EQ(budget.Held(), 200u);
}

TEST(MemoryBudgetTest, TheBoundForAllHoldsOverTheShares) {
  MemoryBudget budget(250, 2);
  MemoryCharge a(budget, "a");
  MemoryCharge b(budget, "b");
  MemoryCharge c(budget, "c");
  EXPECT_TRUE(a.Set(125));
  EXPECT_TRUE(b.Set(125));
  EXPECT_FALSE(c.Set(1)) << "every share free, the bound full";
}

// Once its head names the client behind a proxy, a request's bytes move to
// that client's share, unless it has no room for them.
TEST(MemoryBudgetTest, AChargeMovesToTheClientNamedLater) {
  MemoryBudget budget(1000, 10);
  MemoryCharge proxied(budget, "proxy");
  ASSERT_TRUE(proxied.Set(60));
  ASSERT_TRUE(proxied.MoveTo("client"));
  EXPECT_EQ(budget.HeldBy("proxy"), 0u);
  EXPECT_EQ(budget.HeldBy("client"), 60u);
  EXPECT_EQ(budget.Held(), 60u);
  EXPECT_FALSE(proxied.Set(101)) << "now charged against the client's share";

  MemoryCharge full(budget, "proxy");
  ASSERT_TRUE(full.Set(50));
  EXPECT_FALSE(full.MoveTo("client")) << "60 + 50 passes the client's share of 100";
  EXPECT_EQ(budget.HeldBy("proxy"), 50u);
  EXPECT_EQ(budget.Held(), 110u);
}

// IPv4 clients are charged by address, IPv6 clients by their /64.
TEST(MemoryBudgetTest, IPv6ClientsShareTheirSlash64) {
  MemoryBudget budget(1000, 10);
  MemoryCharge one(budget, ClientGroup("2001:db8:1:2::1"));
  MemoryCharge two(budget, ClientGroup("2001:db8:1:2:ffff::9"));
  MemoryCharge elsewhere(budget, ClientGroup("2001:db8:1:3::1"));
  ASSERT_TRUE(one.Set(60));
  EXPECT_FALSE(two.Set(41));
  EXPECT_TRUE(elsewhere.Set(100));
  MemoryCharge v4a(budget, ClientGroup("192.0.2.1"));
  MemoryCharge v4b(budget, ClientGroup("192.0.2.2"));
  EXPECT_TRUE(v4a.Set(100));
  EXPECT_TRUE(v4b.Set(100));
}

// Answers ------------------------------------------------------------------

using namespace std::chrono_literals;
using Clock = AnswerHold::Clock;
const Clock::time_point kStart = Clock::time_point() + 1000s;

// Two texts of answers; the holds name them by address.
const char kListText[] = "list";
const char kOtherText[] = "other";

TEST(AnswerHoldTest, ABodyCountsOnceForAllItsWritesUntilTheLastEnds) {
  MemoryBudget budget(100, 16);
  std::vector<std::unique_ptr<AnswerHold>> holds;
  for (int i = 0; i < 5; ++i) {
    holds.push_back(std::make_unique<AnswerHold>(budget, kListText, 80, [] {}));
    ASSERT_TRUE(holds.back()->Begin(kStart)) << i;
  }
  EXPECT_EQ(budget.Held(), 80u);
  EXPECT_EQ(budget.AnswersHeld(), 1u);
  holds.resize(1);
  EXPECT_EQ(budget.Held(), 80u);
  holds.clear();
  EXPECT_EQ(budget.Held(), 0u);
  EXPECT_EQ(budget.AnswersHeld(), 0u);
}

TEST(AnswerHoldTest, AnswersAndRequestsShareTheBoundButNotTheClientsShares) {
  MemoryBudget budget(100, 4);  // a client's share: 25
  AnswerHold answer(budget, kListText, 60, [] {});
  ASSERT_TRUE(answer.Begin(kStart)) << "an answer is not held to a client's share";
  MemoryCharge request(budget, "a");
  EXPECT_TRUE(request.Set(25));
  MemoryCharge over(budget, "b");
  EXPECT_FALSE(over.Set(16)) << "60 + 25 + 16 passes the bound";
  AnswerHold another(budget, kOtherText, 16, [] {});
  EXPECT_FALSE(another.Begin(kStart)) << "so does another answer";
  EXPECT_EQ(budget.Held(), 85u);
}

// A body larger than the bound is sent when the listener sends no other,
// and then the budget is full for requests and answers alike (no wrap).
TEST(AnswerHoldTest, ALoneBodyIsSentWhateverItsSize) {
  MemoryBudget budget(100, 1);
  MemoryCharge request(budget, "a");
  ASSERT_TRUE(request.Set(50));
  AnswerHold huge(budget, kListText, 1000, [] {});
  ASSERT_TRUE(huge.Begin(kStart));
  EXPECT_EQ(budget.Held(), 1050u);
  EXPECT_FALSE(budget.Take("b", 1));
  AnswerHold another(budget, kOtherText, 1, [] {});
  EXPECT_FALSE(another.Begin(kStart));
  AnswerHold same(budget, kListText, 1000, [] {});
  EXPECT_TRUE(same.Begin(kStart)) << "the same text costs nothing more";
}

// Which writes are closed to make room for a new answer of 60 bytes, in a
// bound of 100 with 4 writes of 25 bytes each held, begun at the start and
// taking bytes as listed; asked for at 10 s (the last window: 5 s to 10 s)
// with a least rate of 10 B/s (50 bytes a window).
struct RoomCase {
  std::string name;
  std::vector<std::vector<std::pair<Clock::duration, std::uint64_t>>> taken;  // per write
  Clock::duration beginsAt;
  bool fits;
  std::vector<int> closed;  // in the order closed
};

TEST(AnswerHoldTest, TheWritesFurthestBehindAreClosedUntilANewAnswerFits) {
  const std::vector<RoomCase> cases = {
      {"none took anything: the oldest three close", {{}, {}, {}, {}}, 10s, true, {0, 1, 2}},
      {"the fewest bytes first", {{{9s, 40}}, {{9s, 10}}, {{9s, 30}}, {{9s, 20}}}, 10s, true, {1, 3, 2}},
      {"a burst before the window counts for nothing",
       {{{1s, 1000000}}, {{9s, 49}}, {{9s, 50}}, {{9s, 60}}},
       10s,
       false,
       {0, 1}},
      {"writes under a window old are not behind", {{}, {}, {}, {}}, 4s, false, {}},
  };
  for (const RoomCase& c : cases) {
    MemoryBudget budget(100, 1, 10);
    std::vector<int> closed;
    std::vector<std::unique_ptr<AnswerHold>> holds;
    for (int i = 0; i < 4; ++i) {
      holds.push_back(std::make_unique<AnswerHold>(budget, &c.taken[i], 25, [&closed, i] { closed.push_back(i); }));
      ASSERT_TRUE(holds.back()->Begin(kStart));
      for (const auto& [at, bytes] : c.taken[i]) holds.back()->Taken(bytes, kStart + at);
    }
    AnswerHold answer(budget, kListText, 60, [] {});
    EXPECT_EQ(answer.Begin(kStart + c.beginsAt), c.fits) << c.name;
    EXPECT_EQ(closed, c.closed) << c.name;
    EXPECT_EQ(budget.Held(), 25 * (4 - c.closed.size()) + (c.fits ? 60 : 0)) << c.name;
  }
}

// A write closed for room is counted no more, though its own end comes
// later; closing it gives back its body only with the body's last holder.
TEST(AnswerHoldTest, AClosedWriteEndsOnceAndASharedBodyGoesWithItsLastHolder) {
  MemoryBudget budget(100, 1);
  int closed = 0;
  AnswerHold first(budget, kListText, 60, [&] { ++closed; });
  AnswerHold second(budget, kListText, 60, [&] { ++closed; });
  ASSERT_TRUE(first.Begin(kStart));
  ASSERT_TRUE(second.Begin(kStart));
  AnswerHold other(budget, kOtherText, 50, [] {});
  EXPECT_TRUE(other.Begin(kStart + 10s)) << "both holders of the list are behind";
  EXPECT_EQ(closed, 2);
  EXPECT_EQ(budget.Held(), 50u);
  first.Taken(100, kStart + 11s);  // a write closed notes nothing more
  EXPECT_EQ(budget.Held(), 50u);
}

TEST(TakenWindowTest, CountsTheBytesOfTheLastFiveSeconds) {
  TakenWindow window;
  window.Add(100, kStart);
  window.Add(10, kStart + 2s);
  window.Add(1, kStart + 4s + 900ms);
  EXPECT_EQ(window.InLast(kStart + 4s), 111u) << "whole seconds: the current one counts in full";
  EXPECT_EQ(window.InLast(kStart + 5s), 11u) << "the first second has left the window";
  EXPECT_EQ(window.InLast(kStart + 7s), 1u);
  EXPECT_EQ(window.InLast(kStart + 60s), 0u);
  window.Add(5, kStart + 60s);
  EXPECT_EQ(window.InLast(kStart + 60s), 5u) << "a slot used again counts only its new second";
}

}  // namespace
}  // namespace web
