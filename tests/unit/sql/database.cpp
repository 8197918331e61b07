/*
 * Gives the SQL tests a pool on a real server, with its settings read from the environment. Test
 * bodies are plain functions, so each pool call is run to its end on one shared loop. DatabaseTest
 * opens the pool before a test and closes it after, or skips the test when a setting is missing;
 * TableTest then builds its table through Run. The last helpers ask the server which connections
 * it has.
 */
#include "database.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <fmt/format.h>

namespace sqltest {

namespace {

const char* Env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

struct IdRecord {
  std::int64_t ID = 0;
  static constexpr auto Fields() { return std::tuple{core::Column("id", &IdRecord::ID, "id")}; }
};

}  // namespace

boost::asio::io_context& TestLoop() {
  static auto* loop = new boost::asio::io_context(1);
  return *loop;
}

std::optional<sql::Options> OptionsFromEnv() {
  const char* host = Env("BRINDLET_TEST_MYSQL_HOST");
  const char* port = Env("BRINDLET_TEST_MYSQL_PORT");
  const char* user = Env("BRINDLET_TEST_MYSQL_USER");
  // Read without Env, so an empty password is accepted and only a missing one counts as unset.
  const char* password = std::getenv("BRINDLET_TEST_MYSQL_PASSWORD");
  const char* database = Env("BRINDLET_TEST_MYSQL_DATABASE");
  if (!host || !port || !user || !password || !database) return std::nullopt;
  sql::Options options;
  options.host = host;
  options.port = std::atoll(port);
  options.user = user;
  options.password = password;
  options.database = database;
  return options;
}

std::string Shell(const std::string& script, int* status) {
  // The script stands inside single quotes and so must not contain one; values can be passed in
  // environment variables. It runs only if the source command succeeds, and its input is empty, so
  // it cannot read the terminal.
  const std::string command =
      "bash -c 'source \"" BRINDLET_SOURCE_ROOT "/scripts/lib/mariadb.sh\" && " + script + "' </dev/null";
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
  // The wait status is not the exit code: an exit with 1 arrives as 256. If popen fails, status is
  // left as it was.
  const int rc = pclose(pipe);
  if (status != nullptr) *status = rc;
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

void RunAll(boost::asio::io_context& loop, std::vector<std::function<core::Awaitable<void>()>> calls) {
  // A coroutine lambda reads its captures from the closure, which calls keeps alive until run
  // returns.
  for (auto& call : calls) boost::asio::co_spawn(loop, call, boost::asio::detached);
  // A loop that ran out of work stays stopped, and without the restart the next run would return
  // at once.
  loop.restart();
  loop.run();
}

void DatabaseTest::SetUp() {
  std::optional<sql::Options> options = OptionsFromEnv();
  if (!options) {
    GTEST_SKIP() << "no test database: set BRINDLET_TEST_MYSQL_HOST, _PORT, _USER, _PASSWORD and "
                    "_DATABASE (scripts/test does)";
  }
  options_ = *options;
  core::Error error = Await(pool_.Open(options_));
  ASSERT_FALSE(error) << error.Message();
}

// Also runs after a skip, when the pool was never opened.
void DatabaseTest::TearDown() { pool_.Close(); }

TableTest::TableTest(std::string_view table, std::vector<std::string_view> setUp)
    : drop_("DROP TABLE IF EXISTS " + std::string(table)), setUp_(std::move(setUp)) {
  // This view points into drop_, a member, so it stays valid as long as the fixture. The caller's
  // statements are views too and must live as long, as string literals do.
  setUp_.insert(setUp_.begin(), drop_);
}

void TableTest::SetUp() {
  DatabaseTest::SetUp();
  // A skip or failed assertion returns only from the base SetUp, so it has to be checked again
  // here.
  if (IsSkipped() || HasFatalFailure()) return;
  sqltest::Run(pool_, setUp_);
}

void Run(sql::Pool& pool, const std::vector<std::string_view>& statements) {
  sql::Tx tx;
  core::Error error = Await(pool.Begin(tx));
  ASSERT_FALSE(error) << error.Message();
  // The server commits DROP and CREATE TABLE by itself, so those are not undone when a later
  // statement fails.
  for (std::string_view statement : statements) {
    error = Await(tx.Exec(statement, {}));
    ASSERT_FALSE(error) << statement << ": " << error.Message();
  }
  error = Await(tx.Commit());
  ASSERT_FALSE(error) << error.Message();
}

std::int64_t ConnectionId(sql::Pool& pool) {
  IdRecord record;
  core::Error error = Await(pool.SelectInto("SELECT CONNECTION_ID() AS id", {}, record));
  EXPECT_FALSE(error) << error.Message();
  return record.ID;
}

std::int64_t ListedConnections(sql::Pool& pool, const std::vector<std::int64_t>& ids, std::int64_t expected) {
  std::string list;
  // Ids 7 and 9 give "7,9". At least one id is needed, since an empty IN () is not valid SQL.
  for (std::int64_t id : ids) {
    if (!list.empty()) list += ',';
    list += std::to_string(id);
  }
  const std::string statement =
      fmt::format("SELECT COUNT(*) AS id FROM information_schema.PROCESSLIST WHERE ID IN ({})", list);
  IdRecord count;
  // Up to 100 tries 50 ms apart, about five seconds. The last count is returned even if it is not
  // the expected one, so the caller must compare it.
  for (int attempt = 0; attempt < 100; ++attempt) {
    count = IdRecord{};
    core::Error error = Await(pool.SelectInto(statement, {}, count));
    EXPECT_FALSE(error) << error.Message();
    if (error || count.ID == expected) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return count.ID;
}

}  // namespace sqltest
