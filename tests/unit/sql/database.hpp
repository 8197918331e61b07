#pragma once

// The test database named by BRINDLET_TEST_MYSQL_* and helpers on it.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "sql/sql.hpp"

namespace sqltest {

// The loop the tests' calls run on: one for the whole test program, never
// destroyed, so connections registered on it stay valid in any pool.
boost::asio::io_context& TestLoop();

// Runs one call to completion on the test loop.
template <class T>
T Await(core::Awaitable<T> call) {
  return sql::RunOn(TestLoop(), std::move(call));
}

// One integer column "v": the row of `SELECT ... AS v`.
struct One {
  std::int64_t Value = 0;
  static constexpr auto Fields() { return std::tuple{core::Column("v", &One::Value, "v")}; }
};

// The settings from the environment; nothing when any of them is unset.
std::optional<sql::Options> OptionsFromEnv();

// Runs statements in one committed transaction; fails the test on error.
void Run(sql::Pool& pool, const std::vector<std::string_view>& statements);

// Runs a bash script with the private MariaDB functions (scripts/lib) loaded;
// its output without the last newlines, and its wait status.
std::string Shell(const std::string& script, int* status = nullptr);

// Starts each coroutine on `loop` and runs the loop until all have ended.
void RunAll(boost::asio::io_context& loop, std::vector<std::function<core::Awaitable<void>()>> calls);

// A pool opened on the test database, and the skip when there is none.
class DatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  sql::Options options_;
  sql::Pool pool_;
};

// A DatabaseTest with a table of its own, made afresh before each test: one
// left over is dropped, then `setUp` runs (its CREATE TABLE, and any rows).
class TableTest : public DatabaseTest {
 protected:
  TableTest(std::string_view table, std::vector<std::string_view> setUp);
  void SetUp() override;

 private:
  std::string drop_;
  std::vector<std::string_view> setUp_;
};

// The server's connection id of whatever connection the pool hands out next.
std::int64_t ConnectionId(sql::Pool& pool);

// How many of the given connection ids the server still lists, after waiting
// (bounded) for closed connections to leave the process list.
std::int64_t ListedConnections(sql::Pool& pool, const std::vector<std::int64_t>& ids, std::int64_t expected);

}  // namespace sqltest
