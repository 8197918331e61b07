// Which loop a new connection goes to: the rule alone, then the listener
// driven in-process with real connections.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>

#include "web/engine.hpp"
#include "web/loop.hpp"
#include "web/loop_choice.hpp"
#include "web/loops.hpp"
#include "web/mode.hpp"

namespace web {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using namespace std::chrono_literals;

// One row of the rule's table: `loads` holds each loop's connections by index, `own` is the index
// of the loop that asks, and `chosen` the index expected. `name` becomes part of the test's name,
// so it must be unique and hold only letters and digits.
struct ChoiceCase {
  const char* name;
  std::vector<long> loads;
  std::size_t own;
  std::size_t chosen;
};

class FewestConnectionsTest : public testing::TestWithParam<ChoiceCase> {};

TEST_P(FewestConnectionsTest, PicksTheLeastLoadedLoop) {
  const ChoiceCase& c = GetParam();
  EXPECT_EQ(FewestConnections(c.loads, c.own), c.chosen);
}

// With loads 5, 1, 1 and own 0, loops 1 and 2 tie and the lower index wins. With 1, 3, 1 and own
// 2, the own loop wins its tie although loop 0 comes earlier. An `own` past the end, 9 for two
// loops, just leaves the least loaded one, index 1.
INSTANTIATE_TEST_SUITE_P(
    Rule, FewestConnectionsTest,
    testing::Values(ChoiceCase{"OneLoop", {7}, 0, 0}, ChoiceCase{"AllEqualStaysOnOwn", {2, 2, 2}, 1, 1},
                    ChoiceCase{"OtherHasFewer", {3, 1, 2}, 0, 1}, ChoiceCase{"OwnHasFewest", {3, 4, 0}, 2, 2},
                    ChoiceCase{"TieElsewhereTakesTheFirst", {5, 1, 1}, 0, 1},
                    ChoiceCase{"OwnTiesWithAnEarlierOne", {1, 3, 1}, 2, 2}, ChoiceCase{"OwnOutOfRange", {4, 2}, 9, 1}),
    [](const testing::TestParamInfo<ChoiceCase>& info) { return std::string(info.param.name); });

// One keep-alive connection that has had one answer: its session has begun.
class Connection {
 public:
  explicit Connection(std::uint16_t port) : socket_(io_) {
    socket_.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
    asio::write(socket_, asio::buffer(std::string_view("GET /hello HTTP/1.1\r\nHost: t\r\n\r\n")));
    asio::streambuf answer;
    // Waiting for the body makes sure the connection is already counted on its loop when the
    // constructor returns, so a test may read the counts straight after.
    asio::read_until(socket_, answer, "hello");
  }

 private:
  asio::io_context io_;
  tcp::socket socket_;
};

class LoopSpreadTest : public testing::Test {
 protected:
  void SetUp() override {
    engine_.Handle("GET", "/hello", {Handler([](Context& c) { c.WriteString("hello"); })});
    const core::Error failure = engine_.Listen(loops_, "127.0.0.1:0", &port_);
    ASSERT_FALSE(failure) << failure.Message();
  }

  // The counters are read one after another, not as one snapshot, so the result is exact only
  // while no connection opens or closes.
  std::vector<long> Counts() {
    std::vector<long> counts;
    for (std::size_t i = 0; i < loops_.Count(); ++i) counts.push_back(loops_.At(i).connections.All());
    return counts;
  }

  // Waits (bounded) until the loops together carry `total` connections.
  std::vector<long> CountsOnceTotalIs(long total) {
    const auto until = std::chrono::steady_clock::now() + 5s;
    while (loops_.ConnectionsOpen() != total && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(1ms);
    }
    // Running out of time is no failure here: the counts go back as they are and the caller's
    // expectation reports them.
    return Counts();
  }

  static long Spread(const std::vector<long>& counts) {
    const auto [low, high] = std::minmax_element(counts.begin(), counts.end());
    return *high - *low;
  }

  Engine engine_{Mode::Test};
  // Declared after the engine, so the loops are destroyed first, while the engine still exists.
  Loops loops_{3};
  std::uint16_t port_ = 0;
};

TEST_F(LoopSpreadTest, ConnectionsSpreadEvenlyAndRefillTheEmptiedLoops) {
  std::vector<std::unique_ptr<Connection>> open;
  for (int i = 0; i < 10; ++i) {
    open.push_back(std::make_unique<Connection>(port_));
    const std::vector<long> counts = Counts();
    EXPECT_LE(Spread(counts), 1) << "after connection " << i + 1;
  }
  // Closing some leaves the loops uneven; the next ones go where fewest are.
  open.erase(open.begin(), open.begin() + 5);
  // The server learns of the closed sockets in its own time; without this wait the next
  // connections would be placed by counts that still include them.
  CountsOnceTotalIs(5);
  for (int i = 0; i < 7; ++i) open.push_back(std::make_unique<Connection>(port_));
  const std::vector<long> counts = CountsOnceTotalIs(12);
  // Ten connections lie as 4, 3, 3 in some order, so no loop keeps more than four after the
  // closing. Seven more on top of five then fill each loop to exactly four, whichever five were
  // closed.
  EXPECT_EQ(counts, (std::vector<long>{4, 4, 4}));
}

}  // namespace
}  // namespace web
