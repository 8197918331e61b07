// Several listeners on shared loops, requests that wait without holding up
// their loop, and the stop.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include "web/engine.hpp"
#include "web/loops.hpp"
#include "web/mode.hpp"

namespace web {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using namespace std::chrono_literals;

// The requests a handler has begun: each was read whole and is being served.
class Arrivals {
 public:
  // Called on a loop's thread while the test's thread may be waiting, hence the lock around the
  // count.
  void Note() {
    const std::lock_guard<std::mutex> lock(mutex_);
    ++count_;
    arrived_.notify_all();
  }
  // At least `count` have begun, within `bound`.
  bool WaitFor(int count, std::chrono::milliseconds bound = 5s) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate looks at the count before sleeping, so a request noted before the wait began
    // is not missed. False means the bound passed first.
    return arrived_.wait_for(lock, bound, [&] { return count_ >= count; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  int count_ = 0;
};

// Whether `holds` comes true within `bound`, asking again whenever the thread
// gets its turn: for states that announce no event.
bool Eventually(const std::function<bool()>& holds, std::chrono::milliseconds bound = 5s) {
  const auto until = std::chrono::steady_clock::now() + bound;
  // The condition is asked before the clock, so it gets at least one try even with a bound of
  // zero.
  while (!holds()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::yield();
  }
  return true;
}

// A step that notes its request in `begun`, then answers after waiting on its
// loop's timer for the number of milliseconds in the body.
Handler Sleeper(Arrivals& begun) {
  // `begun` is held by reference and must outlive the loops that run the handler. It is noted
  // before the first suspension, so once WaitFor returns the request is in flight and not yet
  // answered.
  return Handler([&begun](Context& c) -> Awaitable<void> {
    begun.Note();
    asio::steady_timer timer(co_await asio::this_coro::executor, std::chrono::milliseconds(std::stoi(c.Body())));
    boost::system::error_code ec;
    // The wait suspends only this coroutine, leaving the loop's thread to other connections. An
    // error goes into `ec` instead of being thrown and is not looked at, so the answer is written
    // either way.
    co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ec));
    c.WriteString("slept " + c.Body());
  });
}

// "/hold" answers once "/release" was served; both run on the one loop.
std::atomic<bool> released{false};

Handler Holder() {
  return Handler([](Context& c) -> Awaitable<void> {
    asio::steady_timer timer(co_await asio::this_coro::executor);
    boost::system::error_code ec;
    // The flag is polled every 5 ms with the thread given back in between; a blocking wait here
    // would keep "/release" from ever running on the same loop.
    while (!released) {
      timer.expires_after(5ms);
      co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ec));
    }
    c.WriteString("held");
  });
}

// A blocking client without timeouts: an answer that never comes holds the test up instead of
// failing it.
class Client {
 public:
  explicit Client(std::uint16_t port) : socket_(io_) {
    socket_.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
  }
  void Send(std::string_view bytes) { asio::write(socket_, asio::buffer(bytes.data(), bytes.size())); }
  // Everything up to the peer's close.
  std::string ReadToClose() {
    std::string out;
    boost::system::error_code ec;
    char chunk[4096];
    for (;;) {
      const std::size_t n = socket_.read_some(asio::buffer(chunk), ec);
      // End of stream and any other error both end the reading, and what came before is kept. An
      // empty result thus means the connection ended without another byte.
      if (ec) return out;
      out.append(chunk, n);
    }
  }
  // One answer's bytes, for answers without a body longer than what one read brings.
  std::string ReadSome() {
    char chunk[4096];
    boost::system::error_code ec;
    const std::size_t n = socket_.read_some(asio::buffer(chunk), ec);
    return ec ? std::string() : std::string(chunk, n);
  }

 private:
  asio::io_context io_;
  tcp::socket socket_;
};

// Nobody listens on the port. A connection to a port without a listener can
// still succeed when the kernel picks that very port as the source (a
// socket connected to itself), so that counts as refused too.
bool Refused(std::uint16_t port) {
  asio::io_context io;
  tcp::socket socket(io);
  boost::system::error_code ec;
  socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port), ec);
  // The first half covers a failed connect. In the second, a socket whose own port equals the one
  // it connected to has met itself, not a listener.
  return ec || socket.local_endpoint(ec).port() == port;
}

std::string Post(std::string_view path, std::string_view body) {
  // The length is sent even for an empty body, as 0, so the server knows where the request ends.
  // No Connection header is sent, so under HTTP/1.1 the connection stays open for more requests.
  return "POST " + std::string(path) + " HTTP/1.1\r\nHost: t\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\n\r\n" + std::string(body);
}

// Needs an answer with a whole head. On an empty string the failed search plus 4 wraps round to 3,
// and substr throws.
std::string BodyOf(const std::string& answer) { return answer.substr(answer.find("\r\n\r\n") + 4); }

class LoopsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine.POST("/sleep", {Sleeper(sleeping)});
    engine.POST("/fast", {Handler([](Context& c) { c.WriteString("fast"); })});
    engine.POST("/hold", {Holder()});
    engine.POST("/release", {Handler([](Context& c) {
                  released = true;
                  c.WriteString("released");
                })});
    ASSERT_FALSE(engine.Listen(loops, "127.0.0.1:0", &port));
  }

  Arrivals sleeping;
  Engine engine{Mode::Test};
  // A single loop, so all connections of a test share one thread and a handler that blocked it
  // would show. Being declared after `sleeping` and `engine`, it is destroyed before what its
  // handlers refer to.
  Loops loops{1};
  std::uint16_t port = 0;
};

TEST_F(LoopsTest, MoreRequestsThanLoopsAllProgress) {
  // The flag is global and stays true after a run, so it is cleared before "/hold" is asked for;
  // otherwise that request would be answered at once.
  released = false;
  Client slow(port);
  slow.Send(Post("/hold", ""));
  Client trickling(port);
  // The 20 bytes are "POST /fast HTTP/1.1" and the carriage return, so the cut falls inside the
  // first line's ending.
  trickling.Send(Post("/fast", "").substr(0, 20));  // half a head, the rest later
  for (int i = 0; i < 5; ++i) {
    Client fast(port);
    fast.Send(Post("/fast", ""));
    EXPECT_EQ(BodyOf(fast.ReadSome()), "fast");
  }
  trickling.Send(Post("/fast", "").substr(20));
  EXPECT_EQ(BodyOf(trickling.ReadSome()), "fast");
  Client releasing(port);
  releasing.Send(Post("/release", ""));
  EXPECT_EQ(BodyOf(releasing.ReadSome()), "released");
  // Read last: this answer can only come after the release, while all the others were served with
  // it pending.
  EXPECT_EQ(BodyOf(slow.ReadSome()), "held");
}

TEST_F(LoopsTest, StopFinishesRequestsInFlightAndClosesIdleConnections) {
  Client idle(port);
  idle.Send(Post("/fast", ""));
  EXPECT_EQ(BodyOf(idle.ReadSome()), "fast");
  Client busy(port);
  busy.Send(Post("/sleep", "300"));
  // The stop has to meet a request already being served, or nothing would be left to finish.
  ASSERT_TRUE(sleeping.WaitFor(1)) << "the request is read";
  // Stop blocks until the drain is over, so it runs on another thread while this one reads both
  // connections.
  auto stopped = std::async(std::launch::async, [&] { return loops.Stop(5s); });
  EXPECT_EQ(idle.ReadToClose(), "") << "the idle connection is closed at once";
  const std::string answer = busy.ReadToClose();
  EXPECT_EQ(BodyOf(answer), "slept 300");
  EXPECT_NE(answer.find("\r\nConnection: close\r\n"), std::string::npos) << answer;
  EXPECT_TRUE(stopped.get());
  EXPECT_EQ(loops.InFlight(), 0);
  // Only the sleeping request counts; the one on the idle connection was answered before the stop
  // began.
  EXPECT_EQ(loops.FinishedWhileStopping(), 1);
  EXPECT_TRUE(Refused(port)) << "nobody accepts any more";
}

TEST_F(LoopsTest, StopReportsRequestsTheLimitCutOff) {
  Client busy(port);
  busy.Send(Post("/sleep", "1000"));
  ASSERT_TRUE(sleeping.WaitFor(1)) << "the request is read";
  // The handler sleeps 1000 ms against a limit of 100 ms, so the drain gives up and the request is
  // still counted as in flight.
  EXPECT_FALSE(loops.Stop(100ms));
  EXPECT_EQ(loops.InFlight(), 1);
}

TEST(RunOnEachTest, EveryLoopRunsTheStepOnItsOwnThread) {
  Loops loops(3);
  std::vector<std::thread::id> seen;
  // The step appends without a lock and the vector is read right afterwards, so this relies on
  // RunOnEach running the steps one at a time and returning after the last.
  loops.RunOnEach([&] { seen.push_back(std::this_thread::get_id()); });
  ASSERT_EQ(seen.size(), 3u);
  std::sort(seen.begin(), seen.end());
  // Sorting puts equal ids side by side, so unique removing nothing means three different threads.
  // The search after it shows that the caller's thread was not among them.
  EXPECT_EQ(std::unique(seen.begin(), seen.end()), seen.end());
  EXPECT_EQ(std::find(seen.begin(), seen.end(), std::this_thread::get_id()), seen.end());
}

// Both engines serve the same path with different texts, so the answer tells which engine a
// connection reached although the loops are shared.
TEST(SecondListenerTest, TwoEnginesOnTheSameLoopsStopTogether) {
  Engine site{Mode::Test};
  site.POST("/who", {Handler([](Context& c) { c.WriteString("site"); })});
  Engine operators{Mode::Test};
  operators.POST("/who", {Handler([](Context& c) { c.WriteString("operator"); })});
  Loops loops(2);
  std::uint16_t sitePort = 0;
  std::uint16_t operatorPort = 0;
  ASSERT_FALSE(site.Listen(loops, "127.0.0.1:0", &sitePort));
  ASSERT_FALSE(operators.Listen(loops, "127.0.0.1:0", &operatorPort));
  for (int i = 0; i < 4; ++i) {  // whichever loop accepts
    Client a(sitePort);
    a.Send(Post("/who", ""));
    EXPECT_EQ(BodyOf(a.ReadSome()), "site");
    Client b(operatorPort);
    b.Send(Post("/who", ""));
    EXPECT_EQ(BodyOf(b.ReadSome()), "operator");
  }
  EXPECT_TRUE(loops.Stop(1s));
  EXPECT_TRUE(Refused(sitePort));
  EXPECT_TRUE(Refused(operatorPort));
}

// An operator's port: it answers while the site's port drains, its own
// connections do not hold the drain up, and it closes when the loops end.
TEST(SecondListenerTest, AListenerOpenUntilTheDrainEndsServesThroughTheStop) {
  Arrivals sleeping;
  Engine site{Mode::Test};
  site.POST("/sleep", {Sleeper(sleeping)});
  Engine operators{Mode::Test};
  operators.POST("/who", {Handler([](Context& c) { c.WriteString("operator"); })});
  // Held by pointer so that the loops can be ended in mid-test, while the clients are still
  // connected to see it.
  auto loops = std::make_unique<Loops>(2);
  std::uint16_t sitePort = 0;
  std::uint16_t operatorPort = 0;
  ASSERT_FALSE(site.Listen(*loops, "127.0.0.1:0", &sitePort));
  ASSERT_FALSE(operators.Listen(*loops, "127.0.0.1:0", &operatorPort, ListenerClosing::kAfterDrain));
  Client keptOperator(operatorPort);
  keptOperator.Send(Post("/who", ""));
  EXPECT_EQ(BodyOf(keptOperator.ReadSome()), "operator");
  Client busy(sitePort);
  busy.Send(Post("/sleep", "400"));
  ASSERT_TRUE(sleeping.WaitFor(1)) << "the request is read";
  auto stopped = std::async(std::launch::async, [&] { return loops->Stop(5s); });
  // Stop runs on another thread and gives no sign when it has closed the port, so the port is
  // tried until it refuses.
  EXPECT_TRUE(Eventually([&] { return Refused(sitePort); })) << "the site's port closes when the stop begins";
  Client during(operatorPort);
  during.Send(Post("/who", ""));
  const std::string answer = during.ReadSome();
  EXPECT_EQ(BodyOf(answer), "operator");
  // On this listener the answer does not announce a close even though the stop has begun, so the
  // connection can be used again.
  EXPECT_EQ(answer.find("Connection: close"), std::string::npos) << answer;
  keptOperator.Send(Post("/who", ""));
  EXPECT_EQ(BodyOf(keptOperator.ReadSome()), "operator") << "an idle operator's connection stays";
  EXPECT_EQ(BodyOf(busy.ReadToClose()), "slept 400");
  // True although both operator connections are still open: the drain waited for the site's
  // request alone.
  EXPECT_TRUE(stopped.get());
  keptOperator.Send(Post("/who", ""));
  EXPECT_EQ(BodyOf(keptOperator.ReadSome()), "operator") << "still served after the drain, until the loops end";
  loops.reset();
  EXPECT_EQ(keptOperator.ReadToClose(), "");
  EXPECT_TRUE(Refused(operatorPort));
}

TEST(ConnectionsOpenTest, CountsTheConnectionsOfEveryListener) {
  Engine site{Mode::Test};
  site.POST("/fast", {Handler([](Context& c) { c.WriteString("fast"); })});
  Loops loops(2);
  std::uint16_t sitePort = 0;
  std::uint16_t operatorPort = 0;
  ASSERT_FALSE(site.Listen(loops, "127.0.0.1:0", &sitePort));
  // One engine listens twice, on ports that close at different moments, and both feed the same
  // count.
  ASSERT_FALSE(site.Listen(loops, "127.0.0.1:0", &operatorPort, ListenerClosing::kAfterDrain));
  const auto settlesAt = [&](long count) { return Eventually([&] { return loops.ConnectionsOpen() == count; }); };
  // Zero with both ports listening: the listeners themselves are not counted as connections.
  EXPECT_TRUE(settlesAt(0));
  {
    std::vector<std::unique_ptr<Client>> clients;
    for (const std::uint16_t port : {sitePort, sitePort, operatorPort}) {
      clients.push_back(std::make_unique<Client>(port));
      clients.back()->Send(Post("/fast", ""));
      EXPECT_EQ(BodyOf(clients.back()->ReadSome()), "fast");
    }
    // Two connections on the site's port and one on the operator's, all idle after their answers,
    // still count as open. Leaving the block destroys the clients, and the count must return to
    // zero.
    EXPECT_TRUE(settlesAt(3));
  }
  EXPECT_TRUE(settlesAt(0)) << "closed by their peers";
}

}  // namespace
}  // namespace web
