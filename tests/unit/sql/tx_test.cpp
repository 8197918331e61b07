// Transactions: what commit, rollback and an abandoned transaction leave.

#include <gtest/gtest.h>

#include "database.hpp"

namespace {

using sqltest::Await;

// The column names here must match the table that TxTest creates.
struct Note {
  std::int64_t ID = 0;
  std::string Text;
  static constexpr auto Fields() {
    return std::tuple{core::Column("id", &Note::ID, "id"), core::Column("text", &Note::Text, "text")};
  }
};

class TxTest : public sqltest::TableTest {
 protected:
  // The table starts with one row, 'kept', so the counts below start from 1. InnoDB is named
  // because rollback needs an engine with transactions.
  TxTest()
      : TableTest("sqltest_notes", {"CREATE TABLE sqltest_notes (id BIGINT AUTO_INCREMENT PRIMARY KEY, text "
                                    "VARCHAR(20) NULL) ENGINE=InnoDB",
                                    "INSERT INTO sqltest_notes (text) VALUES ('kept')"}) {}

  // Reads through the pool and not through a test's open transaction, so it sees committed rows.
  // An error is recorded as a failure, but the test goes on with whatever was read.
  std::vector<Note> Notes() {
    std::vector<Note> notes;
    core::Error error = Await(pool_.Select("SELECT * FROM sqltest_notes ORDER BY id", {}, notes));
    EXPECT_FALSE(error) << error.Message();
    return notes;
  }
};

TEST_F(TxTest, RollbackLeavesTheTableUnchanged) {
  sql::Tx tx;
  ASSERT_FALSE(Await(pool_.Begin(tx)));
  Note note{0, "dropped"};
  ASSERT_FALSE(Await(tx.Insert("sqltest_notes", note)));
  sql::ExecResult result;
  ASSERT_FALSE(Await(tx.Exec("UPDATE sqltest_notes SET text = ? WHERE text = ?",
                             {std::string("changed"), std::string("kept")}, &result)));
  // Proves that the UPDATE did hit the row, so finding 'kept' afterwards is the work of the
  // rollback.
  EXPECT_EQ(result.affectedRows, 1u);
  ASSERT_FALSE(Await(tx.Rollback()));
  std::vector<Note> notes = Notes();
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].Text, "kept");
  EXPECT_TRUE(Await(tx.Commit()));  // already ended
  EXPECT_EQ(pool_.IdleCount(), 1u);
}

// The inner block ends without commit or rollback, which leaves the undoing to the destructor. The
// open count of 1 then shows that the abandoned connection is not still counted beside the one
// Notes used.
TEST_F(TxTest, DestroyedOpenTransactionRollsBack) {
  {
    sql::Tx tx;
    ASSERT_FALSE(Await(pool_.Begin(tx)));
    ASSERT_FALSE(Await(tx.Exec("DELETE FROM sqltest_notes", {})));
  }
  EXPECT_EQ(Notes().size(), 1u);
  EXPECT_EQ(pool_.OpenCount(), 1u);
}

TEST_F(TxTest, CommitKeepsTheChangesAndQueryIntCounts) {
  sql::Tx tx;
  ASSERT_FALSE(Await(pool_.Begin(tx)));
  sql::ExecResult result;
  ASSERT_FALSE(Await(tx.Exec("INSERT INTO sqltest_notes (text) VALUES (?)", {std::string("new")}, &result)));
  EXPECT_EQ(result.affectedRows, 1u);
  EXPECT_GT(result.insertId, 0);
  std::int64_t count = -1;
  // Looks the new row up by the insertId just reported, which ties that id to the stored row.
  ASSERT_FALSE(Await(tx.QueryInt("SELECT count(*) FROM sqltest_notes WHERE (id = ?)", {result.insertId}, count)));
  EXPECT_EQ(count, 1);
  // No row has a negative id. count still holds 1 from the query before, so the 0 shows that
  // QueryInt overwrites its target and reports no error when nothing matches.
  ASSERT_FALSE(Await(tx.QueryInt("SELECT id FROM sqltest_notes WHERE id = ?", {std::int64_t{-5}}, count)));
  EXPECT_EQ(count, 0);  // no row
  ASSERT_FALSE(Await(tx.Commit()));
  EXPECT_EQ(Notes().size(), 2u);
}

// The filter excludes neither 'kept' nor 'mine'; it is there to send a bound value. The Notes call
// inside the transaction is a plain read, which InnoDB answers from committed data without waiting
// for the rows locked by FOR UPDATE.
TEST_F(TxTest, SelectReadsOnTheTransactionsConnection) {
  sql::Tx tx;
  ASSERT_FALSE(Await(pool_.Begin(tx)));
  ASSERT_FALSE(Await(tx.Exec("INSERT INTO sqltest_notes (text) VALUES ('mine')", {})));
  std::vector<Note> seen;
  ASSERT_FALSE(Await(
      tx.Select("SELECT * FROM sqltest_notes WHERE text <> ? ORDER BY id FOR UPDATE", {std::string("none")}, seen)));
  ASSERT_EQ(seen.size(), 2u);  // its own write, not yet committed
  EXPECT_EQ(seen[1].Text, "mine");
  EXPECT_EQ(Notes().size(), 1u);  // another connection sees only what was committed
  ASSERT_FALSE(Await(tx.Commit()));
}

// Two failures of different kinds, 30 characters for a VARCHAR(20) and one value for two
// placeholders, must not end the transaction. The commit then keeps the first insert, giving two
// rows: 'kept' and 'a'.
TEST_F(TxTest, FailedStatementKeepsTheTransactionUsable) {
  sql::Tx tx;
  ASSERT_FALSE(Await(pool_.Begin(tx)));
  ASSERT_FALSE(Await(tx.Exec("INSERT INTO sqltest_notes (text) VALUES (?)", {std::string("a")})));
  testing::internal::CaptureStdout();
  core::Error error = Await(tx.Exec("INSERT INTO sqltest_notes (text) VALUES (?)", {std::string(30, 'x')}));
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(error);  // too long for the column under strict mode
  EXPECT_NE(out.find("[SQL]"), std::string::npos);
  error = Await(tx.Exec("UPDATE sqltest_notes SET text = ? WHERE id = ?", {std::string("a")}));
  EXPECT_TRUE(error);  // one value short
  EXPECT_NE(error.Message().find("expects 2 values"), std::string::npos) << error.Message();
  ASSERT_FALSE(Await(tx.Commit()));
  EXPECT_EQ(Notes().size(), 2u);
}

// The first Begin takes the idle connection the pool already had and the second opens another,
// hence 2 open and 0 idle. Both are idle again after the commits.
TEST_F(TxTest, TransactionsUseSeparateConnections) {
  sql::Tx first;
  sql::Tx second;
  ASSERT_FALSE(Await(pool_.Begin(first)));
  ASSERT_FALSE(Await(pool_.Begin(second)));
  EXPECT_EQ(pool_.OpenCount(), 2u);
  EXPECT_EQ(pool_.IdleCount(), 0u);
  ASSERT_FALSE(Await(first.Exec("INSERT INTO sqltest_notes (text) VALUES ('first')", {})));
  std::int64_t count = 0;
  ASSERT_FALSE(Await(second.QueryInt("SELECT count(*) FROM sqltest_notes", {}, count)));
  EXPECT_EQ(count, 1);  // the other transaction's row is not visible yet
  ASSERT_FALSE(Await(first.Commit()));
  ASSERT_FALSE(Await(second.Commit()));
  EXPECT_EQ(pool_.IdleCount(), 2u);
}

}  // namespace
