#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "web/shedding.hpp"

namespace web {
namespace {

using State = SheddingQueue::State;

// The queue receives a reference to this object through place, so a Connection must stay at one
// address. The queue and the closed list must both outlive it.
struct Connection final : Sheddable {
  Connection(SheddingQueue& queue, std::string name, std::vector<std::string>& closed)
      : name(std::move(name)), closed(closed), place(queue, *this) {}
  // Only records the name: the object stays alive with its place after being shed, so the queue
  // itself has to remember not to pick it again.
  void Shed() override { closed.push_back(name); }
  std::string name;
  std::vector<std::string>& closed;
  SheddingQueue::Place place;
};

struct Step {
  // One of "a" to "d"; the test turns the letter into an index, so "c" gives 2.
  const char* connection;
  State state;
};

struct Case {
  const char* what;
  std::vector<Step> steps;  // in the order the connections entered the state
  // How many closures to ask for, which may be more than the queue can provide.
  std::size_t count;
  std::vector<std::string> closed;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

// The case's description as a test name: "idle before heads, however old"
// → "idle_before_heads_however_old".
std::string CaseName(const testing::TestParamInfo<Case>& info) {
  std::string name;
  for (const char* c = info.param.what; *c != '\0'; ++c) {
    if (std::isalnum(static_cast<unsigned char>(*c))) {
      name += *c;
    } else if (!name.empty() && name.back() != '_') {
      // A run of other characters gives a single underscore, so the comma and space in "heads,
      // however" become one. GoogleTest needs names that are unique and free of spaces and
      // punctuation.
      name += '_';
    }
  }
  return name;
}

class SheddingTest : public testing::TestWithParam<Case> {};

TEST_P(SheddingTest, ClosesIdleFirstThenHeadsOldestFirst) {
  const Case& c = GetParam();
  SheddingQueue queue;
  std::vector<std::string> closed;
  // Held by pointer so that growing the vector does not move a Connection the queue refers to.
  // Declared last, they are destroyed before the list and the queue.
  std::vector<std::unique_ptr<Connection>> connections;
  for (const char* name : {"a", "b", "c", "d"})
    connections.push_back(std::make_unique<Connection>(queue, name, closed));
  for (const Step& step : c.steps) connections[step.connection[0] - 'a']->place.Set(step.state);
  const std::size_t closable = queue.Closable();
  const SheddingQueue::Shed shed = queue.Close(c.count);
  EXPECT_EQ(closed, c.closed) << c.what;
  EXPECT_EQ(queue.Closable(), closable - shed.Total()) << c.what;
  EXPECT_EQ(shed.Total(), c.closed.size()) << c.what;
  closed.clear();
  // The second round may close connections the first left waiting, but must not repeat a name from
  // the expected list.
  queue.Close(c.count);
  for (const std::string& name : closed) {
    EXPECT_EQ(std::count(c.closed.begin(), c.closed.end(), name), 0) << name << " closed twice: " << c.what;
  }
}

// In the last case a goes Idle, b goes Idle, then a passes through Head back to Idle and so stands
// behind b. Asking for three closes just b and a.
INSTANTIATE_TEST_SUITE_P(
    Cases, SheddingTest,
    testing::Values(Case{"busy connections are never closed", {}, 4, {}},
                    Case{"idle before heads, however old the heads",
                         {{"a", State::Head}, {"b", State::Idle}, {"c", State::Head}, {"d", State::Idle}},
                         3,
                         {"b", "d", "a"}},
                    Case{"the order is the one they entered the state in",
                         {{"c", State::Idle}, {"a", State::Idle}, {"b", State::Idle}},
                         2,
                         {"c", "a"}},
                    Case{"a connection that became busy again is kept",
                         {{"a", State::Idle}, {"b", State::Head}, {"a", State::Busy}, {"c", State::Head}},
                         4,
                         {"b", "c"}},
                    Case{"waiting again puts it at the end of the line",
                         {{"a", State::Idle}, {"b", State::Idle}, {"a", State::Head}, {"a", State::Idle}},
                         3,
                         {"b", "a"}}),
    CaseName);

TEST(SheddingQueueTest, AClosedConnectionLeavesTheQueueWhenItEnds) {
  SheddingQueue queue;
  std::vector<std::string> closed;
  auto a = std::make_unique<Connection>(queue, "a", closed);
  a->place.Set(State::Idle);
  EXPECT_EQ(queue.Closable(), 1u);
  EXPECT_EQ(queue.Close(1).idle, 1u);
  // The connection still exists here, but once shed it no longer counts as closable.
  EXPECT_EQ(queue.Closable(), 0u);
  a.reset();
  auto b = std::make_unique<Connection>(queue, "b", closed);
  b->place.Set(State::Head);
  EXPECT_EQ(queue.Closable(), 1u);
  b.reset();
  EXPECT_EQ(queue.Closable(), 0u) << "a connection that ends leaves the count";
  b = std::make_unique<Connection>(queue, "b", closed);
  b->place.Set(State::Head);
  // Two are requested but only b is waiting, so the result reports one.
  const SheddingQueue::Shed shed = queue.Close(2);
  EXPECT_EQ(shed.heads, 1u);
  EXPECT_EQ(closed, (std::vector<std::string>{"a", "b"}));
}

}  // namespace
}  // namespace web
