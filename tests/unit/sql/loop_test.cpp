// Every kind of call runs on the loop without holding it up: each finishes
// while a slow statement of another request on the same loop is still
// waiting for the server.

#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <gtest/gtest.h>

#include "database.hpp"

namespace {

using sqltest::Await;

// Runs coroutines on a shared event loop and checks that none of them holds it up. The cases hand
// lists of coroutine lambdas to sqltest::RunAll, let them store results in locals captured by
// reference, and check those locals once RunAll has returned. The fixture seeds a table with two
// rows, (1, 10) and (2, 20), and the expected values build on them. Row serves both for reading
// rows and for inserting one.
struct Row {
  std::int64_t ID = 0;
  std::int64_t N = 0;
  static constexpr auto Fields() {
    return std::tuple{core::Column("id", &Row::ID, "id"), core::Column("n", &Row::N, "n")};
  }
};

class LoopTest : public sqltest::TableTest {
 protected:
  LoopTest()
      : TableTest("sqltest_loop",
                  {"CREATE TABLE sqltest_loop (id BIGINT AUTO_INCREMENT PRIMARY KEY, n BIGINT NOT NULL) "
                   "ENGINE=InnoDB",
                   "INSERT INTO sqltest_loop (id, n) VALUES (1, 10), (2, 20)"}) {}

  void TearDown() override {
    // A skipped test issues no statement. Otherwise the drop comes before the base teardown, while
    // the fixture's pool is still there to run it.
    if (!IsSkipped()) sqltest::Run(pool_, {"DROP TABLE IF EXISTS sqltest_loop"});
    DatabaseTest::TearDown();
  }
};

TEST_F(LoopTest, EveryCallKindFinishesWhileASlowOneWaits) {
  struct Kind {
    const char* name;
    std::function<core::Awaitable<core::Error>()> call;
  };
  const sql::Options options = options_;
  sql::Pool& pool = pool_;
  // The lambdas are coroutines whose captures live in the closure, not in the coroutine frame, so
  // this vector has to outlive every call made from it.
  const std::vector<Kind> kinds = {
      {"connect and ping",
       [&]() -> core::Awaitable<core::Error> {
         // A pool of its own makes this case open a connection instead of reusing one from the
         // fixture's pool.
         sql::Pool fresh;
         core::Error error = co_await fresh.Open(options);
         fresh.Close();
         co_return error;
       }},
      {"text query with rows",
       [&]() -> core::Awaitable<core::Error> {
         std::vector<Row> rows;
         core::Error error = co_await pool.Select("SELECT id, n FROM sqltest_loop ORDER BY id", {}, rows);
         // Only the second row's value is checked: the update below may change row 1 while this
         // runs. The count stays two because the other insert is never committed.
         if (!error && (rows.size() != 2 || rows[1].N != 20)) error = core::Error("wrong rows");
         co_return error;
       }},
      {"prepared query with rows",
       [&]() -> core::Awaitable<core::Error> {
         Row row;
         const sql::Values values{std::int64_t{2}};
         core::Error error = co_await pool.SelectInto("SELECT id, n FROM sqltest_loop WHERE id = ?", values, row);
         if (!error && row.N != 20) error = core::Error("wrong row");
         co_return error;
       }},
      {"begin, text write, commit",
       [&]() -> core::Awaitable<core::Error> {
         sql::Tx tx;
         if (core::Error error = co_await pool.Begin(tx)) co_return error;
         sql::ExecResult result;
         if (core::Error error = co_await tx.Exec("UPDATE sqltest_loop SET n = n + 1 WHERE id = 1", {}, &result)) {
           co_return error;
         }
         if (result.affectedRows != 1) co_return core::Error("nothing updated");
         co_return co_await tx.Commit();
       }},
      {"begin, insert, prepared count, rollback",
       [&]() -> core::Awaitable<core::Error> {
         sql::Tx tx;
         if (core::Error error = co_await pool.Begin(tx)) co_return error;
         // The zero ID lets the table assign one, and Insert writes it back into `row`. The
         // count's values are therefore built only after the insert.
         Row row{0, 30};
         if (core::Error error = co_await tx.Insert("sqltest_loop", row)) co_return error;
         std::int64_t count = 0;
         const sql::Values values{row.ID};
         if (core::Error error =
                 co_await tx.QueryInt("SELECT count(*) FROM sqltest_loop WHERE id = ?", values, count)) {
           co_return error;
         }
         if (row.ID == 0 || count != 1) co_return core::Error("insert not seen");
         co_return co_await tx.Rollback();
       }},
  };
  bool slowEnded = false;
  core::Error slowError;
  std::vector<core::Error> errors(kinds.size());
  std::vector<bool> beforeSlow(kinds.size());
  std::vector<std::function<core::Awaitable<void>()>> calls;
  // The yardstick: SLEEP(2) keeps this statement waiting on the server for two seconds, and the
  // flag is set only once its answer has arrived.
  calls.push_back([&]() -> core::Awaitable<void> {
    Row row;
    slowError = co_await pool.SelectInto("SELECT SLEEP(2) AS n", {}, row);
    slowEnded = true;
  });
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    // `i` is captured by value because each coroutine needs its own index after the for loop has
    // moved on.
    calls.push_back([&, i]() -> core::Awaitable<void> {
      errors[i] = co_await kinds[i].call();
      // A call that ends after 50 ms finds slowEnded still false and records true. Had the slow
      // statement blocked the loop, the call would end after it and record false.
      beforeSlow[i] = !slowEnded;
    });
  }
  sqltest::RunAll(sqltest::TestLoop(), std::move(calls));

  EXPECT_FALSE(slowError) << slowError.Message();
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    SCOPED_TRACE(kinds[i].name);
    EXPECT_FALSE(errors[i]) << errors[i].Message();
    EXPECT_TRUE(beforeSlow[i]);
  }
  // What the writes left: the update committed, the insert rolled back.
  std::vector<Row> rows;
  ASSERT_FALSE(Await(pool_.Select("SELECT id, n FROM sqltest_loop ORDER BY id", {}, rows)));
  ASSERT_EQ(rows.size(), 2u);
  // The seeded 10 plus the one committed update. A surviving insert would have made a third row
  // above.
  EXPECT_EQ(rows[0].N, 11);
  EXPECT_EQ(pool_.WaitingCount(), 0u);
}

// A transaction dropped open on its loop is rolled back there, and its
// connection comes back to the pool.
TEST_F(LoopTest, TransactionDroppedOnTheLoopRollsBackThere) {
  sqltest::RunAll(sqltest::TestLoop(), {[&]() -> core::Awaitable<void> {
                    sql::Tx tx;
                    // EXPECT and not ASSERT: a failing ASSERT runs a plain `return`, which does
                    // not compile in a coroutine.
                    EXPECT_FALSE(co_await pool_.Begin(tx));
                    EXPECT_FALSE(co_await tx.Exec("DELETE FROM sqltest_loop", {}));
                  }});
  std::vector<Row> rows;
  ASSERT_FALSE(Await(pool_.Select("SELECT id, n FROM sqltest_loop", {}, rows)));
  EXPECT_EQ(rows.size(), 2u);
  // One connection in total means the select ran on the one the transaction had used, so the
  // DELETE was undone before that connection was handed out again.
  EXPECT_EQ(pool_.OpenCount(), 1u);
  EXPECT_EQ(pool_.IdleCount(), 1u);
}

// A long result is handed over a batch of rows at a time, the loop running
// its other work in between: work posted at the first row runs before the
// last, with the text protocol and with a prepared statement alike.
TEST_F(LoopTest, ALongResultLetsTheLoopRunBeforeItsLastRow) {
  // seq_1_to_10000 is a virtual table of MariaDB's Sequence engine, so ten thousand rows need no
  // setup.
  const std::string rows = "SELECT seq AS id, seq AS n FROM seq_1_to_10000";
  for (const sql::Values& values : {sql::Values{}, sql::Values{std::int64_t{0}}}) {
    SCOPED_TRACE(values.empty() ? "text query" : "prepared statement");
    const std::string statement = values.empty() ? rows : rows + " WHERE seq > ?";
    bool ran = false;
    bool ranBeforeLast = false;
    std::int64_t seen = 0;
    core::Error error;
    sqltest::RunAll(sqltest::TestLoop(), {[&]() -> core::Awaitable<void> {
                      const auto executor = co_await boost::asio::this_coro::executor;
                      error = co_await pool_.SelectEach<Row>(statement, values, [&](const Row& row) {
                        // post only queues the handler and never runs it inside this callback, so
                        // `ran` turns true only if the loop gets a turn while rows are still being
                        // delivered.
                        if (++seen == 1) boost::asio::post(executor, [&] { ran = true; });
                        if (row.ID == 10000) ranBeforeLast = ran;
                      });
                    }});
    EXPECT_FALSE(error) << error.Message();
    EXPECT_EQ(seen, 10000);
    EXPECT_TRUE(ranBeforeLast);
  }
}

}  // namespace
