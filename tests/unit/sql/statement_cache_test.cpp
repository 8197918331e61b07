// Statements kept prepared per connection: prepared once, the least recently
// used one closed to make room, prepared again when the server forgot it, and
// never more kept on the server than the pool's connections can hold.

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "database.hpp"
#include "sql/connection.hpp"

namespace {

using sqltest::Await;
using sqltest::One;

constexpr std::string_view kSessionPrepares =
    "SELECT VARIABLE_VALUE AS v FROM information_schema.SESSION_STATUS WHERE VARIABLE_NAME = 'COM_STMT_PREPARE'";
constexpr std::string_view kServerKept =
    "SELECT VARIABLE_VALUE AS v FROM information_schema.GLOBAL_STATUS WHERE VARIABLE_NAME = 'PREPARED_STMT_COUNT'";

// Three statements that answer the value they are given.
const std::vector<std::string> kStatements = {"SELECT ? AS v", "SELECT ? + 0 AS v", "SELECT ? - 0 AS v"};

std::int64_t Scalar(sql::Pool& pool, std::string_view statement) {
  One one;
  core::Error error = Await(pool.SelectInto(statement, {}, one));
  EXPECT_FALSE(error) << error.Message();
  return one.Value;
}

class StatementCacheTest : public sqltest::DatabaseTest {
 protected:
  // A pool of one connection, so that every call goes through the same one.
  void OpenSingle(std::size_t cacheSize) {
    options_.maxOpen = 1;
    options_.statementCache = cacheSize;
    single_.Close();
    ASSERT_FALSE(Await(single_.Open(options_)));
  }

  // Runs the statements of `order` (indexes into kStatements) and answers
  // how many prepares the connection sent for them.
  std::int64_t PreparesFor(const std::vector<int>& order) {
    const std::int64_t before = Scalar(single_, kSessionPrepares);
    std::int64_t given = 100;
    for (int index : order) {
      One one;
      core::Error error = Await(single_.SelectInto(kStatements[index], {++given}, one));
      EXPECT_FALSE(error) << error.Message();
      EXPECT_EQ(one.Value, given) << kStatements[index];
    }
    return Scalar(single_, kSessionPrepares) - before;
  }

  void TearDown() override {
    single_.Close();
    DatabaseTest::TearDown();
  }

  sql::Pool single_;
};

struct PrepareCase {
  const char* name;
  std::size_t cacheSize;
  std::int64_t prepares;
};

class PreparesByCacheSize : public StatementCacheTest, public testing::WithParamInterface<PrepareCase> {};

// A B A C A B: with room for two, C pushes out B (used longest ago), not A.
TEST_P(PreparesByCacheSize, EachStatementIsPreparedOncePerConnectionWhileItStaysKept) {
  OpenSingle(GetParam().cacheSize);
  if (IsSkipped()) return;
  EXPECT_EQ(PreparesFor({0, 1, 0, 2, 0, 1}), GetParam().prepares);
}

INSTANTIATE_TEST_SUITE_P(Sizes, PreparesByCacheSize,
                         testing::Values(PrepareCase{"Off", 0, 6}, PrepareCase{"RoomForTwo", 2, 4},
                                         PrepareCase{"RoomForAll", 32, 3}),
                         [](const testing::TestParamInfo<PrepareCase>& info) { return info.param.name; });

struct Text {
  std::string Value;
  static constexpr auto Fields() { return std::tuple{core::Column("v", &Text::Value, "v")}; }
};

// A statement that has read a large result is not kept: the client library
// would keep that memory with it for the connection's life. One that read
// a small result stays kept.
TEST_F(StatementCacheTest, AStatementThatReadALargeResultIsPreparedAgainWhenNextUsed) {
  OpenSingle(32);
  if (IsSkipped()) return;
  struct Case {
    std::int64_t length;
    std::int64_t prepares;  // for three reads
  };
  for (const Case c : {Case{100, 1}, Case{2 << 20, 3}}) {
    const std::string statement = "SELECT REPEAT('x', ?) AS v /* " + std::to_string(c.length) + " */";
    const std::int64_t before = Scalar(single_, kSessionPrepares);
    for (int i = 0; i < 3; ++i) {
      std::vector<Text> rows;
      const core::Error error = Await(single_.Select(statement, {c.length}, rows));
      ASSERT_FALSE(error) << error.Message();
      ASSERT_EQ(rows.size(), 1u);
      EXPECT_EQ(rows[0].Value.size(), static_cast<std::size_t>(c.length));
    }
    EXPECT_EQ(Scalar(single_, kSessionPrepares) - before, c.prepares) << c.length;
  }
}

class KeptWritesTest : public StatementCacheTest {
 protected:
  void SetUp() override {
    StatementCacheTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    sqltest::Run(pool_, {"DROP TABLE IF EXISTS sqltest_kept",
                         "CREATE TABLE sqltest_kept (id BIGINT AUTO_INCREMENT PRIMARY KEY, name VARCHAR(20) NOT NULL "
                         "UNIQUE) ENGINE=InnoDB"});
  }

  core::Error Add(const std::string& name) {
    sql::Tx tx;
    if (core::Error error = Await(single_.Begin(tx))) return error;
    testing::internal::CaptureStdout();  // the refused insert's report
    core::Error error = Await(tx.Exec("INSERT INTO sqltest_kept (name) VALUES (?)", {name}));
    testing::internal::GetCapturedStdout();
    if (error) {
      Await(tx.Rollback());
      return error;
    }
    return Await(tx.Commit());
  }
};

TEST_F(KeptWritesTest, AKeptStatementRefusedByTheServerStaysUsable) {
  OpenSingle(32);
  if (IsSkipped()) return;
  const std::int64_t before = Scalar(single_, kSessionPrepares);
  EXPECT_FALSE(Add("first"));
  EXPECT_TRUE(Add("first"));  // the unique key refuses it
  EXPECT_FALSE(Add("second"));
  EXPECT_EQ(Scalar(single_, kSessionPrepares) - before, 1);
  EXPECT_EQ(Scalar(single_, "SELECT COUNT(*) AS v FROM sqltest_kept"), 2);
}

TEST_F(StatementCacheTest, AStatementTheServerNoLongerKnowsIsPreparedAgainOnce) {
  sql::Options options = options_;
  options.statementCache = 4;
  core::Error error;
  std::unique_ptr<sql::Connection> connection = Await(sql::Connection::Open(options, error));
  ASSERT_NE(connection, nullptr) << error.Message();
  const auto answer = [&](std::int64_t value) {
    std::int64_t seen = 0;
    const sql::RowHandler onRow = [&](sql::Row row) { return sql::Convert(row[0], seen); };
    core::Error failed = Await(connection->Run(kStatements[0], {value}, &onRow, nullptr));
    EXPECT_FALSE(failed) << failed.Message();
    return seen;
  };
  EXPECT_EQ(answer(7), 7);
  // As when the session behind the socket was replaced: the server knows no
  // statement of that number.
  MYSQL_STMT* kept = connection->Statements().Find(kStatements[0]);
  ASSERT_NE(kept, nullptr);
  kept->stmt_id += 1000000;
  EXPECT_EQ(answer(8), 8);
  EXPECT_EQ(connection->Statements().Size(), 1u);
  EXPECT_FALSE(connection->Broken());
}

// max_open connections each holding a full cache keep exactly max_open times
// the cache size on the server, and leave nothing there once closed.
TEST_F(StatementCacheTest, FullCachesOfEveryOpenConnectionStayWithinTheServersLimit) {
  constexpr std::size_t kConnections = 4;
  constexpr std::size_t kKept = 3;
  const std::int64_t limit = Scalar(pool_, "SELECT @@max_prepared_stmt_count AS v");
  const std::int64_t before = Scalar(pool_, kServerKept);
  sql::Options options = options_;
  options.maxOpen = kConnections;
  options.statementCache = kKept;
  sql::Pool pool;
  ASSERT_FALSE(Await(pool.Open(options)));
  std::vector<std::function<core::Awaitable<void>()>> holders;
  std::size_t answered = 0;
  for (std::size_t h = 0; h < kConnections; ++h) {
    holders.push_back([&pool, &answered]() -> core::Awaitable<void> {
      sql::Tx tx;  // holds its connection, so that each holder has its own
      if (co_await pool.Begin(tx)) co_return;
      for (std::size_t s = 0; s < kKept + 2; ++s) {
        std::int64_t value = 0;
        const std::string statement = "SELECT ? + " + std::to_string(s) + " AS v";
        const sql::Values one{std::int64_t{1}};
        const core::Error error = co_await tx.QueryInt(statement, one, value);
        if (!error && value == 1 + static_cast<std::int64_t>(s)) ++answered;
      }
      co_await tx.Commit();
    });
  }
  sqltest::RunAll(sqltest::TestLoop(), std::move(holders));
  EXPECT_EQ(answered, kConnections * (kKept + 2));
  EXPECT_EQ(pool.OpenCount(), kConnections);
  const std::int64_t kept = Scalar(pool_, kServerKept);
  EXPECT_EQ(kept - before, std::int64_t(kConnections * kKept));
  EXPECT_LE(kept, limit);
  pool.Close();
  std::int64_t after = kept;
  for (int attempt = 0; attempt < 100 && after != before; ++attempt) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    after = Scalar(pool_, kServerKept);
  }
  EXPECT_EQ(after, before);
}

}  // namespace
