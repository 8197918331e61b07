// A database that stops answering or goes away in the middle of a statement.

#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <gtest/gtest.h>

#include "database.hpp"

namespace {

using sqltest::Await;
using Clock = std::chrono::steady_clock;

using sqltest::One;

// The test server's process, from its instance directory.
pid_t ServerPid() {
  const char* dir = std::getenv("BRINDLET_TEST_MYSQL_DIR");
  if (dir == nullptr || *dir == '\0') return 0;
  std::ifstream file(std::string(dir) + "/mysqld.pid");
  long pid = 0;
  file >> pid;
  return static_cast<pid_t>(pid);
}

// Whether every thread of the process has stopped (state "T" in /proc).
bool AllStopped(pid_t pid) {
  const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
    std::ifstream stat(task.path() / "stat");
    std::string line;
    std::getline(stat, line);
    const std::size_t end = line.rfind(')');  // the name may hold spaces
    if (end == std::string::npos || end + 2 >= line.size() || line[end + 2] != 'T') return false;
  }
  return !error;
}

// Stops the server for its lifetime (waiting until it has stopped); it always
// resumes, also when a test assertion returns early.
class Frozen {
 public:
  explicit Frozen(pid_t pid) : pid_(pid) {
    kill(pid_, SIGSTOP);
    for (int i = 0; i < 500 && !AllStopped(pid_); ++i) usleep(10000);
  }
  ~Frozen() { kill(pid_, SIGCONT); }
  Frozen(const Frozen&) = delete;
  Frozen& operator=(const Frozen&) = delete;

 private:
  pid_t pid_;
};

class OutageTest : public sqltest::DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    pid_ = ServerPid();
    if (pid_ <= 0) GTEST_SKIP() << "BRINDLET_TEST_MYSQL_DIR names no server process (scripts/test sets it)";
  }

  pid_t pid_ = 0;
};

// Generous: a time-out of one second must end the wait well within this.
constexpr auto kMargin = std::chrono::seconds(20);

TEST_F(OutageTest, FrozenServerReachesTheTimeOutAndFreesTheConnection) {
  struct Case {
    const char* name;
    bool blocking;  // the blocking form instead of a loop
    // Runs while the server is frozen; `tx` was begun before when `begun`.
    std::function<core::Awaitable<core::Error>(sql::Pool&, sql::Tx&)> use;
    bool begun;
    // Of the error: "during query" shows that no retry on a new connection
    // followed (that one would fail in its handshake).
    const char* fragment;
    std::size_t openAfter;  // the transaction's connection, when it lives on
  };
  const Case cases[] = {
      {"text select on a loop", false,
       [](sql::Pool& pool, sql::Tx&) -> core::Awaitable<core::Error> {
         One one;
         co_return co_await pool.SelectInto("SELECT 1 AS v", {}, one);
       },
       false, "during query", 0},
      {"prepared write in an open transaction on a loop", false,
       [](sql::Pool&, sql::Tx& tx) -> core::Awaitable<core::Error> {
         const sql::Values values{std::int64_t{1}};
         co_return co_await tx.Exec("DO ?", values);
       },
       true, "during query", 0},
      {"prepared select in the blocking form", true,
       [](sql::Pool& pool, sql::Tx&) -> core::Awaitable<core::Error> {
         One one;
         const sql::Values values{std::int64_t{1}};
         co_return co_await pool.SelectInto("SELECT ? AS v", values, one);
       },
       false, "during query", 0},
      {"connecting, the idle connection being in use", false,
       [](sql::Pool& pool, sql::Tx&) -> core::Awaitable<core::Error> {
         One one;
         co_return co_await pool.SelectInto("SELECT 1 AS v", {}, one);
       },
       true, "Error 2013 (HY000): Lost connection to server at 'handshake", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sql::Options options = options_;
    options.connectTimeout = 1;
    options.readTimeout = 1;
    options.writeTimeout = 1;
    sql::Pool pool;
    ASSERT_FALSE(Await(pool.Open(options)));
    sql::Tx tx;
    if (c.begun) {
      ASSERT_FALSE(Await(pool.Begin(tx)));
    }
    const Clock::time_point began = Clock::now();
    core::Error error;
    testing::internal::CaptureStdout();
    {
      Frozen frozen(pid_);
      error = c.blocking ? sql::RunSync(c.use(pool, tx)) : Await(c.use(pool, tx));
    }
    const std::string out = testing::internal::GetCapturedStdout();
    const auto took = Clock::now() - began;
    ASSERT_TRUE(error);
    EXPECT_NE(error.Message().find(c.fragment), std::string::npos) << error.Message();
    EXPECT_NE(out.find("[SQL]"), std::string::npos) << out;
    EXPECT_LT(took, kMargin);
    // The timed-out connection was closed, not retried nor kept.
    EXPECT_EQ(pool.OpenCount(), c.openAfter);
    if (c.openAfter == 1) {
      EXPECT_FALSE(Await(tx.Commit()));
    }
    pool.Close();
  }
}

// A private server of this test's own, killed while statements run on it.
TEST_F(OutageTest, ServerKilledInTheMiddleFailsTheStatementsInFlight) {
  const std::string dir = "/tmp/sqltest-killed-" + std::to_string(getpid());
  const std::string port = sqltest::Shell("brindlet_free_port");
  ASSERT_FALSE(port.empty());
  setenv("SQLTEST_DIR", dir.c_str(), 1);
  setenv("SQLTEST_PORT", port.c_str(), 1);
  setenv("SQLTEST_DB", options_.database.c_str(), 1);
  setenv("SQLTEST_USER", options_.user.c_str(), 1);
  setenv("SQLTEST_PASSWORD", options_.password.c_str(), 1);
  struct Cleanup {
    ~Cleanup() { sqltest::Shell("brindlet_mariadb_stop \"$SQLTEST_DIR\"; rm -rf \"$SQLTEST_DIR\""); }
  } cleanup;
  int status = -1;
  const std::string log = sqltest::Shell(
      "brindlet_mariadb_start \"$SQLTEST_DIR\" \"$SQLTEST_PORT\" >&2 && brindlet_mariadb_provision "
      "\"$SQLTEST_DIR\" \"$SQLTEST_DB\" \"$SQLTEST_USER\" \"$SQLTEST_PASSWORD\" >&2",
      &status);
  ASSERT_EQ(status, 0) << "private server did not start: " << log;
  const pid_t victim = std::atoi(sqltest::Shell("cat \"$SQLTEST_DIR/mysqld.pid\"").c_str());
  ASSERT_GT(victim, 0);

  sql::Options options = options_;
  options.port = std::atoll(port.c_str());
  sql::Pool pool;
  ASSERT_FALSE(Await(pool.Open(options)));
  core::Error text;
  core::Error prepared;
  core::Error inTransaction;
  const Clock::time_point began = Clock::now();
  testing::internal::CaptureStdout();
  sqltest::RunAll(sqltest::TestLoop(),
                  {[&]() -> core::Awaitable<void> {
                     One one;
                     text = co_await pool.SelectInto("SELECT SLEEP(60) AS v", {}, one);
                   },
                   [&]() -> core::Awaitable<void> {
                     One one;
                     const sql::Values values{std::int64_t{60}};
                     prepared = co_await pool.SelectInto("SELECT SLEEP(?) AS v", values, one);
                   },
                   [&]() -> core::Awaitable<void> {
                     sql::Tx tx;
                     inTransaction = co_await pool.Begin(tx);
                     if (!inTransaction) inTransaction = co_await tx.Exec("DO SLEEP(60)", {});
                   },
                   [&]() -> core::Awaitable<void> {
                     boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor,
                                                     std::chrono::milliseconds(500));
                     boost::system::error_code ignored;
                     co_await timer.async_wait(boost::asio::redirect_error(boost::asio::use_awaitable, ignored));
                     kill(victim, SIGKILL);
                   }});
  testing::internal::GetCapturedStdout();
  EXPECT_LT(Clock::now() - began, kMargin);
  // The text read had the idle connection: like any read on a reused
  // connection that the server closed, it is sent once more on a new one,
  // which cannot connect (refused, or reset in the handshake). The others
  // had new connections and only fail.
  const struct {
    const core::Error& error;
    std::vector<std::string> codes;
  } outcomes[] = {{text, {"Error 2002 ", "Error 2013 (HY000): Lost connection to server at 'handshake"}},
                  {prepared, {"Error 2013 "}},
                  {inTransaction, {"Error 2013 "}}};
  for (const auto& outcome : outcomes) {
    ASSERT_TRUE(outcome.error);
    const std::string& message = outcome.error.Message();
    EXPECT_TRUE(std::any_of(outcome.codes.begin(), outcome.codes.end(), [&](const std::string& code) {
      return message.rfind(code, 0) == 0;
    })) << message;
  }
  EXPECT_EQ(pool.OpenCount(), 0u);  // every broken connection was closed
  pool.Close();
}

}  // namespace
