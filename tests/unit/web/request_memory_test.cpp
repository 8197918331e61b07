#include <gtest/gtest.h>

#include "web/request_memory.hpp"

namespace web {
namespace {

TEST(MemoryBudgetTest, ChargesGrowAndShrinkWithinTheBound) {
  MemoryBudget budget;
  MemoryCharge first(budget, 100);
  MemoryCharge second(budget, 100);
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
  MemoryBudget budget;
  {
    MemoryCharge charge(budget, 1000);
    ASSERT_TRUE(charge.Set(700));
    EXPECT_EQ(budget.Held(), 700u);
  }
  EXPECT_EQ(budget.Held(), 0u);
  MemoryCharge next(budget, 1000);
  EXPECT_TRUE(next.Set(1000));
}

TEST(MemoryBudgetTest, HugeRequestsDoNotWrapAround) {
  MemoryBudget budget;
  MemoryCharge held(budget, 100);
  ASSERT_TRUE(held.Set(50));
  EXPECT_FALSE(budget.Take(UINT64_MAX - 10, 100));
  EXPECT_FALSE(budget.Take(101, 100));
  EXPECT_EQ(budget.Held(), 50u);
}

}  // namespace
}  // namespace web
