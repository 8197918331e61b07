#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "web/client_address.hpp"
#include "web/request_memory.hpp"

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

}  // namespace
}  // namespace web
