// Opening the pool, reuse and dropping of connections, and reconnecting.

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "database.hpp"

namespace {

using sqltest::Await;

// Value starts at 0, so a select that succeeds without storing anything cannot pass for the 1 that
// SelectOne expects.
struct One {
  std::int64_t Value = 0;
  static constexpr auto Fields() { return std::tuple{core::Column("v", &One::Value, "v")}; }
};

// Without values the query is a plain literal; with values it has one placeholder, so a caller
// passes exactly one value, and it must be 1. A wrong result is turned into an error too, which
// lets callers test a single outcome.
core::Error SelectOne(sql::Pool& pool, const sql::Values& values = {}) {
  One one;
  core::Error error = Await(pool.SelectInto(values.empty() ? "SELECT 1 AS v" : "SELECT ? AS v", values, one));
  if (!error && one.Value != 1) return core::Error("unexpected value");
  return error;
}

using sqltest::Shell;

class PoolTest : public sqltest::DatabaseTest {
 protected:
  // Closes the connection from the server's side, going through a pool of its own so that the
  // victim is not the one carrying the KILL and pool_'s counts stay untouched. A failed ASSERT
  // here leaves Kill but not the test that called it.
  void Kill(std::int64_t id) {
    sql::Pool other;
    ASSERT_FALSE(Await(other.Open(options_)));
    sql::Tx tx;
    ASSERT_FALSE(Await(other.Begin(tx)));
    ASSERT_FALSE(Await(tx.Exec("KILL CONNECTION " + std::to_string(id), {})));
    ASSERT_FALSE(Await(tx.Commit()));
    // The victim leaves the process list once the server has closed it.
    EXPECT_EQ(sqltest::ListedConnections(other, {id}, 0), 0);
  }
};

// The server's own connection id is compared: two equal ids show that the second use got the same
// connection, which a count of 1 alone would not prove.
TEST_F(PoolTest, OpenKeepsOneIdleConnectionAndReusesIt) {
  EXPECT_EQ(pool_.OpenCount(), 1u);
  EXPECT_EQ(pool_.IdleCount(), 1u);
  const std::int64_t id = sqltest::ConnectionId(pool_);
  EXPECT_EQ(sqltest::ConnectionId(pool_), id);
  EXPECT_EQ(pool_.OpenCount(), 1u);
}

// Ports 0, -1 and 65536 lie outside 1 to 65535, while the unused port is valid but has no
// listener. Both kinds must fail in Open and again on later use, without leaving a connection
// counted as open.
TEST_F(PoolTest, PortOutOfRangeOrUnusedFails) {
  // atoll gives 0 for empty or non-numeric output, so the check below stops the test instead of
  // trying port 0 twice.
  const std::int64_t unused = std::atoll(Shell("brindlet_free_port").c_str());
  ASSERT_GT(unused, 0);
  for (std::int64_t port : {std::int64_t{0}, std::int64_t{-1}, std::int64_t{65536}, unused}) {
    SCOPED_TRACE(port);
    sql::Options options = options_;
    options.port = port;
    sql::Pool pool;
    // The capture has to start before Open, because the expected "[SQL]" line is written while
    // Open runs.
    testing::internal::CaptureStdout();
    core::Error error = Await(pool.Open(options));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(error);
    EXPECT_NE(out.find("[SQL]"), std::string::npos);
    EXPECT_EQ(pool.OpenCount(), 0u);
    EXPECT_TRUE(SelectOne(pool));
    sql::Tx tx;
    EXPECT_TRUE(Await(pool.Begin(tx)));
    EXPECT_EQ(pool.OpenCount(), 0u);
  }
}

// The error must say why the login failed, with 1045 in its text, while neither the log nor the
// message shows the password. The search uses just the part before the @, so a password cut or
// escaped from there on would still be found.
TEST_F(PoolTest, WrongPasswordFailsWithoutShowingIt) {
  sql::Options options = options_;
  options.password = "wrong-Secret@/pw";
  sql::Pool pool;
  testing::internal::CaptureStdout();
  core::Error error = Await(pool.Open(options));
  const std::string out = testing::internal::GetCapturedStdout();
  ASSERT_TRUE(error);
  EXPECT_NE(error.Message().find("1045"), std::string::npos) << error.Message();
  EXPECT_EQ(out.find("wrong-Secret"), std::string::npos) << out;
  EXPECT_EQ(error.Message().find("wrong-Secret"), std::string::npos);
}

// The dead connection is still idle in the pool when it is next used, so each use meets it first
// and must succeed on a new one.
TEST_F(PoolTest, ConnectionClosedByTheServerIsReplaced) {
  struct Case {
    const char* name;
    std::function<core::Error(sql::Pool&)> use;
  };
  // Three ways to take a connection from the pool: a query without values, a query with a bound
  // value, and a transaction's start.
  const Case cases[] = {
      {"text select", [](sql::Pool& pool) { return SelectOne(pool); }},
      {"prepared select", [](sql::Pool& pool) { return SelectOne(pool, {std::int64_t{1}}); }},
      {"begin",
       [](sql::Pool& pool) {
         sql::Tx tx;
         if (core::Error error = Await(pool.Begin(tx))) return error;
         return Await(tx.Commit());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Read anew in each pass, since the pass before replaced the connection. It must come before
    // Kill, and c.use must be the first use of pool_ after it.
    const std::int64_t id = sqltest::ConnectionId(pool_);
    Kill(id);
    testing::internal::CaptureStdout();
    core::Error error = c.use(pool_);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(error) << error.Message();
    EXPECT_EQ(out, "");  // the retry hides the stale connection
    // Still one open connection but with another id: the dead one was replaced, not kept beside
    // the new one.
    EXPECT_EQ(pool_.OpenCount(), 1u);
    EXPECT_NE(sqltest::ConnectionId(pool_), id);
  }
}

// Unlike an idle connection, one inside a transaction cannot be swapped unnoticed: a new
// connection would know nothing of the transaction's earlier statements. So Exec reports the
// error, and Commit after it fails as well.
TEST_F(PoolTest, WriteOnAKilledTransactionIsNotRetried) {
  sqltest::Run(pool_, {"DROP TABLE IF EXISTS sqltest_writes",
                       "CREATE TABLE sqltest_writes (id BIGINT AUTO_INCREMENT PRIMARY KEY)"});
  sql::Tx tx;
  ASSERT_FALSE(Await(pool_.Begin(tx)));
  std::int64_t id = 0;
  // Asked through tx itself, because pool_ would answer from a different connection while tx holds
  // this one.
  ASSERT_FALSE(Await(tx.QueryInt("SELECT CONNECTION_ID()", {}, id)));
  Kill(id);
  testing::internal::CaptureStdout();
  core::Error error = Await(tx.Exec("INSERT INTO sqltest_writes () VALUES ()", {}));
  EXPECT_TRUE(error);
  EXPECT_TRUE(Await(tx.Commit()));
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(pool_.OpenCount(), 0u);  // the broken connection was dropped
  // Starts at -1, so the 0 expected below has to come from the query. It shows that the INSERT was
  // not repeated on another connection.
  std::int64_t count = -1;
  sql::Tx check;
  ASSERT_FALSE(Await(pool_.Begin(check)));
  ASSERT_FALSE(Await(check.QueryInt("SELECT count(*) FROM sqltest_writes", {}, count)));
  EXPECT_EQ(count, 0);
}

// maxIdle limits what is kept, not what may be open: five transactions held at once need five
// connections, and after the commits two stay and three are closed.
TEST_F(PoolTest, IdleConnectionsAreBounded) {
  sql::Options options = options_;
  options.maxIdle = 2;
  sql::Pool pool;
  ASSERT_FALSE(Await(pool.Open(options)));
  std::vector<sql::Tx> held(5);
  std::vector<std::int64_t> ids;
  for (sql::Tx& tx : held) {
    ASSERT_FALSE(Await(pool.Begin(tx)));
    std::int64_t id = 0;
    ASSERT_FALSE(Await(tx.QueryInt("SELECT CONNECTION_ID()", {}, id)));
    ids.push_back(id);
  }
  EXPECT_EQ(pool.OpenCount(), 5u);
  for (sql::Tx& tx : held) ASSERT_FALSE(Await(tx.Commit()));
  EXPECT_EQ(pool.OpenCount(), 2u);
  EXPECT_EQ(pool.IdleCount(), 2u);
  // Asks the server through the fixture's pool: of the five ids two are still listed, so the other
  // three were really closed and not just dropped from the count.
  EXPECT_EQ(sqltest::ListedConnections(pool_, ids, 2), 2);
}

// The blocking form, from many threads at once.
TEST_F(PoolTest, ConcurrentUseKeepsCountsConsistent) {
  // Eight threads run 25 rounds each, 200 in all. The parity of i + t picks the kind, giving 100
  // selects and 100 transactions, with neighbouring threads on different kinds in the same round.
  sql::Options options = options_;
  options.maxIdle = 3;
  sql::Pool pool;
  ASSERT_FALSE(Await(pool.Open(options)));
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int t = 0; t < 8; ++t) {
    // t is copied because the loop goes on changing it. The rest is captured by reference, which
    // holds because the threads are joined before pool and failures go out of scope.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 25; ++i) {
        if ((i + t) % 2 == 0) {
          One one;
          if (sql::RunSync(pool.SelectInto("SELECT ? AS v", {std::int64_t{1}}, one)) || one.Value != 1) ++failures;
        } else {
          sql::Tx tx;
          std::int64_t v = 0;
          if (sql::RunSync(pool.Begin(tx)) || sql::RunSync(tx.QueryInt("SELECT 1", {}, v)) ||
              sql::RunSync(tx.Commit()) || v != 1) {
            ++failures;
          }
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
  // After the joins nothing is in use, so a connection that is open but not idle would have been
  // lost by some thread.
  EXPECT_EQ(pool.OpenCount(), pool.IdleCount());
  EXPECT_LE(pool.IdleCount(), 3u);
}

// A server that comes up after a failed Open is used without a new Open.
TEST_F(PoolTest, FailedOpenRecoversOnceTheServerIsUp) {
  // The process id keeps test processes running at the same time from sharing a server directory.
  const std::string dir =
      (std::filesystem::temp_directory_path() / ("sqltest-late-" + std::to_string(getpid()))).string();
  const std::string port = Shell("brindlet_free_port");
  ASSERT_FALSE(port.empty());
  sql::Options options = options_;
  options.host = "localhost";  // TCP all the same
  options.port = std::atoll(port.c_str());
  sql::Pool pool;
  testing::internal::CaptureStdout();
  EXPECT_TRUE(Await(pool.Open(options)));
  EXPECT_TRUE(SelectOne(pool));
  testing::internal::GetCapturedStdout();

  // The values travel as environment variables and are quoted in the command, so the shell does
  // not interpret special characters in the password.
  setenv("SQLTEST_DIR", dir.c_str(), 1);
  setenv("SQLTEST_PORT", port.c_str(), 1);
  setenv("SQLTEST_DB", options.database.c_str(), 1);
  setenv("SQLTEST_USER", options.user.c_str(), 1);
  setenv("SQLTEST_PASSWORD", options.password.c_str(), 1);
  int status = -1;
  const std::string log = Shell(
      "brindlet_mariadb_start \"$SQLTEST_DIR\" \"$SQLTEST_PORT\" >&2 && brindlet_mariadb_provision "
      "\"$SQLTEST_DIR\" \"$SQLTEST_DB\" \"$SQLTEST_USER\" \"$SQLTEST_PASSWORD\" >&2",
      &status);
  if (status == 0) {
    // Open is not called again: the pool must still hold the options from the failed attempt and
    // connect with them now.
    core::Error error = SelectOne(pool);
    EXPECT_FALSE(error) << error.Message();
    sql::Tx tx;
    EXPECT_FALSE(Await(pool.Begin(tx)));
    EXPECT_FALSE(Await(tx.Commit()));
    EXPECT_EQ(pool.OpenCount(), 1u);
  } else {
    // Records the failure without returning, so that the clean-up below still runs.
    ADD_FAILURE() << "private server did not start: " << log;
  }
  Shell("brindlet_mariadb_stop \"$SQLTEST_DIR\"; rm -rf \"$SQLTEST_DIR\"");
}

}  // namespace
