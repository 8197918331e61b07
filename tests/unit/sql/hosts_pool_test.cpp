// The pool over a list of hosts: failing over on connect, skipping a dead
// host for a while (one attempt per period, also when requests open
// connections at the same time), and coming back to the first host.

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

#include "database.hpp"

namespace {

using namespace std::chrono_literals;
using sqltest::Await;

struct One {
  std::int64_t Value = 0;
  static constexpr auto Fields() { return std::tuple{core::Column("v", &One::Value, "v")}; }
};

// The port of the server that the next pooled connection reaches; 0 on failure.
std::int64_t ServerPort(sql::Pool& pool) {
  One one;
  if (Await(pool.SelectInto("SELECT @@port AS v", {}, one))) return 0;
  return one.Value;
}

// A host that accepts TCP connections and counts them: it closes each at
// once (to the client, a database that fails on every connect) or, when
// silent, keeps it open and never answers (a host that has gone dark: the
// client gives up after its connect time-out).
class DeadHost {
 public:
  explicit DeadHost(bool silent = false) : silent_(silent) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd_, 64) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      return;
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] {
      for (;;) {
        const int client = ::accept(fd_, nullptr, nullptr);
        if (client < 0 || stop_) break;
        ++accepted_;
        if (silent_) {
          held_.push_back(client);
        } else {
          ::close(client);
        }
      }
    });
  }
  ~DeadHost() {
    stop_ = true;
    ::shutdown(fd_, SHUT_RDWR);
    if (thread_.joinable()) thread_.join();
    for (int client : held_) ::close(client);
    ::close(fd_);
  }
  int Port() const { return port_; }
  int Accepted() const { return accepted_; }

 private:
  const bool silent_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> accepted_{0};
  std::vector<int> held_;  // the accepting thread's only
  std::thread thread_;
};

// Reads exactly `size` bytes; false when the peer closed or failed.
bool ReadAll(int fd, unsigned char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::read(fd, data, size);
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

void SendPacket(int fd, unsigned char sequence, const std::string& payload) {
  std::string packet(4, '\0');
  packet[0] = static_cast<char>(payload.size() & 0xff);
  packet[1] = static_cast<char>((payload.size() >> 8) & 0xff);
  packet[2] = static_cast<char>((payload.size() >> 16) & 0xff);
  packet[3] = static_cast<char>(sequence);
  packet += payload;
  (void)!::write(fd, packet.data(), packet.size());
}

// A host that speaks just enough of the MySQL protocol to let a client log
// in and ping, and refuses every statement with error 1047, as a Galera node
// outside the primary component does.
class NodeNotReadyHost {
 public:
  NodeNotReadyHost() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd_, 16) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      return;
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] {
      for (int client; (client = ::accept(fd_, nullptr, nullptr)) >= 0;) {
        Serve(client);
        ::close(client);
      }
    });
  }
  ~NodeNotReadyHost() {
    ::shutdown(fd_, SHUT_RDWR);
    if (thread_.joinable()) thread_.join();
    ::close(fd_);
  }
  int Port() const { return port_; }
  int Refused() const { return refused_; }

 private:
  void Serve(int client) {
    // Greeting: protocol 10, a MySQL version, 20 bytes of scramble, the
    // capabilities of 4.1 with plugin authentication.
    std::string greeting(
        "\x0a"
        "5.7.99-fake"
        "\0"
        "\x01\0\0\0"
        "abcdefgh"
        "\0",
        26);
    greeting += std::string(
        "\x0f\xa2"
        "\x21"
        "\x02\0"
        "\x0f\x00"
        "\x15",
        8);
    greeting += std::string(10, '\0');
    greeting += std::string("ijklmnopqrst\0", 13);
    greeting += std::string("mysql_native_password\0", 22);
    SendPacket(client, 0, greeting);
    const std::string ok("\0\0\0\x02\0\0\0", 7);
    for (bool loggedIn = false;;) {
      unsigned char head[4];
      if (!ReadAll(client, head, 4)) return;
      std::string body(head[0] | head[1] << 8 | head[2] << 16, '\0');
      if (!ReadAll(client, reinterpret_cast<unsigned char*>(body.data()), body.size())) return;
      const unsigned char sequence = static_cast<unsigned char>(head[3] + 1);
      if (!loggedIn) {
        loggedIn = true;
        SendPacket(client, sequence, ok);
      } else if (body.empty() || body[0] == '\x01') {  // COM_QUIT
        return;
      } else if (body[0] == '\x0e') {  // COM_PING
        SendPacket(client, sequence, ok);
      } else {
        ++refused_;
        SendPacket(client, sequence,
                   std::string("\xff\x17\x04#08S01", 9) + "WSREP has not yet prepared node for application use");
      }
    }
  }

  int fd_ = -1;
  int port_ = 0;
  std::atomic<int> refused_{0};
  std::thread thread_;
};

class HostsPoolTest : public sqltest::DatabaseTest {
 protected:
  sql::Options WithHosts(std::vector<sql::HostPort> hosts, std::chrono::milliseconds retryAfter) const {
    sql::Options options = options_;
    options.host = "unused.invalid";
    options.port = 1;
    options.hosts = std::move(hosts);
    options.hostRetryAfter = retryAfter;
    return options;
  }
  sql::HostPort Real() const { return {options_.host, options_.port}; }
};

TEST_F(HostsPoolTest, DeadFirstHostCostsOneAttemptPerPeriodNotOnePerConnection) {
  struct Case {
    std::chrono::milliseconds retryAfter;
    int expectedAttempts;  // on the dead host, by Open and the four new connections
  };
  for (const Case& c : {Case{60s, 1}, Case{0ms, 5}}) {
    SCOPED_TRACE(c.retryAfter.count());
    DeadHost dead;
    ASSERT_GT(dead.Port(), 0);
    sql::Pool pool;
    testing::internal::CaptureStdout();
    core::Error error = Await(pool.Open(WithHosts({{"127.0.0.1", dead.Port()}, Real()}, c.retryAfter)));
    testing::internal::GetCapturedStdout();
    ASSERT_FALSE(error) << error.Message();
    std::vector<sql::Tx> held(5);  // the idle connection and four new ones
    for (sql::Tx& tx : held) {
      ASSERT_FALSE(Await(pool.Begin(tx)));
      std::int64_t port = 0;
      ASSERT_FALSE(Await(tx.QueryInt("SELECT @@port", {}, port)));
      EXPECT_EQ(port, options_.port);
    }
    for (sql::Tx& tx : held) ASSERT_FALSE(Await(tx.Commit()));
    EXPECT_EQ(dead.Accepted(), c.expectedAttempts);
  }
}

// A host that has gone dark costs its connect time-out once a period: when
// its period is up and several requests open connections at the same time,
// one of them tries it and the others go straight to the next host.
TEST_F(HostsPoolTest, DarkHostIsTriedByOneOfTheConnectionsOpenedTogether) {
  DeadHost dark(/*silent=*/true);
  ASSERT_GT(dark.Port(), 0);
  sql::Options options = WithHosts({{"127.0.0.1", dark.Port()}, Real()}, 300ms);
  options.connectTimeout = 1;
  sql::Pool pool;
  testing::internal::CaptureStdout();
  ASSERT_FALSE(Await(pool.Open(options)));
  EXPECT_EQ(dark.Accepted(), 1);
  std::this_thread::sleep_for(400ms);  // the dark host's period is up
  constexpr int kRequests = 5;
  std::vector<sql::Tx> held(kRequests);
  std::vector<std::int64_t> ports(kRequests, 0);
  std::vector<std::function<core::Awaitable<void>()>> calls;
  for (int i = 0; i < kRequests; ++i) {
    calls.push_back([&, i]() -> core::Awaitable<void> {
      if (!co_await pool.Begin(held[i])) co_await held[i].QueryInt("SELECT @@port", {}, ports[i]);
    });
  }
  sqltest::RunAll(sqltest::TestLoop(), std::move(calls));
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(dark.Accepted(), 2);
  for (std::int64_t port : ports) EXPECT_EQ(port, options_.port);
  for (sql::Tx& tx : held) EXPECT_FALSE(Await(tx.Commit()));
}

TEST_F(HostsPoolTest, EveryHostDownFailsAndTheNextRequestTriesAgain) {
  DeadHost a;
  DeadHost b;
  sql::Pool pool;
  testing::internal::CaptureStdout();
  EXPECT_TRUE(Await(pool.Open(WithHosts({{"127.0.0.1", a.Port()}, {"127.0.0.1", b.Port()}}, 60s))));
  EXPECT_EQ(ServerPort(pool), 0);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(a.Accepted(), 2);
  EXPECT_EQ(b.Accepted(), 2);
  EXPECT_EQ(pool.OpenCount(), 0u);
}

// A node that logs in but refuses statements (1047) is a failed host, and
// the refused statement, of which nothing ran, is sent again on the next.
TEST_F(HostsPoolTest, NodeRefusingStatementsIsSkippedAndTheStatementSentElsewhere) {
  struct Case {
    const char* name;
    std::function<core::Error(sql::Pool&)> use;
  };
  const Case cases[] = {
      {"text select", [](sql::Pool& pool) { return ServerPort(pool) == 0 ? core::Error("no port") : core::Error(); }},
      {"prepared select",
       [](sql::Pool& pool) {
         One one;
         return Await(pool.SelectInto("SELECT ? AS v", {std::int64_t{7}}, one));
       }},
      {"begin",
       [](sql::Pool& pool) {
         sql::Tx tx;
         if (core::Error error = Await(pool.Begin(tx))) return error;
         return Await(tx.Commit());
       }},
  };
  // With idle connections kept, the refused statement ran on the connection
  // Open left idle; with none kept, on a connection opened for it.
  for (std::size_t maxIdle : {std::size_t{64}, std::size_t{0}}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", max_idle " + std::to_string(maxIdle));
      NodeNotReadyHost node;
      ASSERT_GT(node.Port(), 0);
      sql::Options options = WithHosts({{"127.0.0.1", node.Port()}, Real()}, 60s);
      options.maxIdle = maxIdle;
      sql::Pool pool;
      // The login and ping succeed on the node.
      ASSERT_FALSE(Await(pool.Open(options)));
      testing::internal::CaptureStdout();
      core::Error error = c.use(pool);
      const std::string out = testing::internal::GetCapturedStdout();
      EXPECT_FALSE(error) << error.Message();
      EXPECT_EQ(out, "");
      EXPECT_EQ(node.Refused(), 1);
      EXPECT_EQ(ServerPort(pool), options_.port);  // new connections skip the node
      EXPECT_EQ(node.Refused(), 1);
      EXPECT_EQ(pool.OpenCount(), maxIdle == 0 ? 0u : 1u);
    }
  }
}

// When every host refuses, the begin is sent once more on a new connection
// and then fails.
TEST_F(HostsPoolTest, EveryHostRefusingFailsAfterOneRetry) {
  NodeNotReadyHost node;
  sql::Pool pool;
  core::Error opened = Await(pool.Open(WithHosts({{"127.0.0.1", node.Port()}}, 60s)));
  ASSERT_FALSE(opened) << opened.Message();
  testing::internal::CaptureStdout();
  sql::Tx tx;
  EXPECT_TRUE(Await(pool.Begin(tx)));
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(node.Refused(), 2);  // once, and once more on a new connection
  EXPECT_EQ(pool.OpenCount(), 0u);
}

// The first host is down at start, comes up later; once the connection to
// the second drops, new connections go to the first again, whether or not
// the first host's skip period is up (here it never is).
TEST_F(HostsPoolTest, BackToTheFirstHostAfterAConnectionToTheSecondDrops) {
  const std::string dir = "/tmp/sqltest-hosts-" + std::to_string(getpid());
  const std::string port = sqltest::Shell("brindlet_free_port");
  ASSERT_FALSE(port.empty());
  const std::int64_t firstPort = std::atoll(port.c_str());
  sql::Pool pool;
  testing::internal::CaptureStdout();
  ASSERT_FALSE(Await(pool.Open(WithHosts({{"127.0.0.1", firstPort}, Real()}, 600s))));
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(ServerPort(pool), options_.port);

  setenv("SQLTEST_DIR", dir.c_str(), 1);
  setenv("SQLTEST_PORT", port.c_str(), 1);
  setenv("SQLTEST_DB", options_.database.c_str(), 1);
  setenv("SQLTEST_USER", options_.user.c_str(), 1);
  setenv("SQLTEST_PASSWORD", options_.password.c_str(), 1);
  int status = -1;
  const std::string log = sqltest::Shell(
      "brindlet_mariadb_start \"$SQLTEST_DIR\" \"$SQLTEST_PORT\" >&2 && brindlet_mariadb_provision "
      "\"$SQLTEST_DIR\" \"$SQLTEST_DB\" \"$SQLTEST_USER\" \"$SQLTEST_PASSWORD\" >&2",
      &status);
  if (status == 0) {
    // The idle connection to the second host stays in use while it works.
    EXPECT_EQ(ServerPort(pool), options_.port);
    const std::int64_t id = sqltest::ConnectionId(pool);
    sqltest::Run(pool_, {"KILL CONNECTION " + std::to_string(id)});
    EXPECT_EQ(sqltest::ListedConnections(pool_, {id}, 0), 0);
    testing::internal::CaptureStdout();
    EXPECT_EQ(ServerPort(pool), firstPort);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(ServerPort(pool), firstPort);
    EXPECT_EQ(pool.OpenCount(), 1u);
  } else {
    ADD_FAILURE() << "private server did not start: " << log;
  }
  sqltest::Shell("brindlet_mariadb_stop \"$SQLTEST_DIR\"; rm -rf \"$SQLTEST_DIR\"");
}

}  // namespace
