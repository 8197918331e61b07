// Inserts from records and rows read back into records.

#include <algorithm>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "database.hpp"

namespace {

using sqltest::Await;

// Writes records to real tables and reads them back, checking how members and columns are matched
// through Fields(). Most cases store an Item with the fixture's Insert, which commits a
// transaction of its own, and then read with pool_.Select, so they see what the server kept. Reads
// without values go out as text queries and reads with values as prepared statements. Several
// cases loop over an empty and a one-element sql::Values to put the same expectations to both
// paths.
struct Item {
  std::int64_t ID = 0;
  std::string Name;
  std::int64_t Count = 0;
  static constexpr auto Fields() {
    return std::tuple{core::Column("id", &Item::ID, "id"), core::Column("name", &Item::Name, "name"),
                      core::Column("count", &Item::Count, "count")};
  }
};

// A record embedding Item, with a member that is no column.
struct ItemView {
  Item item;
  std::string Note;
  static constexpr auto Fields() {
    // Embedded contributes Item's columns as if they were declared here. The Member entry takes no
    // part in inserts or reads, so a table without a `note` column works.
    return std::tuple{core::Embedded(&ItemView::item), core::Member("note", &ItemView::Note)};
  }
};

class MappingTest : public sqltest::TableTest {
 protected:
  // `name` and `count` are nullable for the NULL cases. `extra` has no member in Item, so each
  // SELECT * also returns a column that the mapping has to pass over. utf8mb4 is needed to store
  // four-byte characters.
  MappingTest()
      : TableTest("sqltest_items", {"CREATE TABLE sqltest_items (id BIGINT AUTO_INCREMENT PRIMARY KEY, name "
                                    "VARCHAR(255) NULL, count BIGINT NULL, extra VARCHAR(20) NULL) "
                                    "CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci"}) {}

  // Takes the item by non-const reference because a generated id is written back into it. The
  // first error is returned, and a transaction left open that way is rolled back when `tx` goes
  // out of scope.
  core::Error Insert(Item& item, std::string_view table = "sqltest_items") {
    sql::Tx tx;
    if (core::Error error = Await(pool_.Begin(tx))) return error;
    if (core::Error error = Await(tx.Insert(table, item))) return error;
    return Await(tx.Commit());
  }

  // `item` inserted into a table of its own, made by `create`, and that table read back.
  std::vector<Item> ThroughOwnTable(std::string_view table, std::string_view create, Item item) {
    // Dropping first clears a table left by an earlier run, since nothing removes it afterwards.
    // `item` is a copy, so an id assigned by the insert does not reach the caller.
    const std::string drop = "DROP TABLE IF EXISTS " + std::string(table);
    sqltest::Run(pool_, {drop, create});
    // ASSERT needs a function returning void, so a failed insert is only recorded here and the
    // read still follows.
    EXPECT_FALSE(Insert(item, table));
    return All(table);
  }

  std::vector<Item> All(std::string_view table = "sqltest_items") {
    std::vector<Item> items;
    std::string statement = "SELECT * FROM ";
    // The table name is pasted into the statement unescaped, so pass plain identifiers only.
    // Ordering by id lets callers address rows by index.
    statement.append(table).append(" ORDER BY id");
    core::Error error = Await(pool_.Select(statement, {}, items));
    EXPECT_FALSE(error) << error.Message();
    return items;
  }
};

TEST_F(MappingTest, InsertAssignsIdsAndKeepsAGivenOne) {
  Item first{0, "first", 0};
  Item second{0, "second", 5};
  Item given{100, "given", 7};
  ASSERT_FALSE(Insert(first));
  ASSERT_FALSE(Insert(second));
  ASSERT_FALSE(Insert(given));
  EXPECT_GT(first.ID, 0);
  EXPECT_GT(second.ID, first.ID);
  EXPECT_EQ(given.ID, 100);

  std::vector<Item> items = All();
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].ID, first.ID);
  EXPECT_EQ(items[0].Name, "first");
  EXPECT_EQ(items[0].Count, 0);  // a zero is sent, not left out
  EXPECT_EQ(items[1].Count, 5);
  EXPECT_EQ(items[2].ID, 100);
  EXPECT_EQ(items[2].Name, "given");
}

// With auto-increment a sent zero would by default also produce a new id, hiding the difference.
// Here a sent zero would be stored as 0, while an omitted id takes the default, 7.
TEST_F(MappingTest, ZeroIdIsLeftOutOfTheInsert) {
  // Without auto-increment the column's default shows whether id was sent.
  const std::vector<Item> items = ThroughOwnTable("sqltest_defaults",
                                                  "CREATE TABLE sqltest_defaults (id BIGINT NOT NULL DEFAULT 7 "
                                                  "PRIMARY KEY, name VARCHAR(20) NULL, count BIGINT NULL)",
                                                  Item{0, "x", 1});
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].ID, 7);
}

TEST_F(MappingTest, EmbeddedRecordInsertsAndReadsItsColumns) {
  ItemView view;
  // The transaction is spelled out because the fixture's Insert accepts only an Item.
  view.item = Item{0, "inner", 3};
  view.Note = "not a column";
  sql::Tx tx;
  ASSERT_FALSE(Await(pool_.Begin(tx)));
  ASSERT_FALSE(Await(tx.Insert("sqltest_items", view)));
  ASSERT_FALSE(Await(tx.Commit()));
  // The generated id reaches the embedded record, not just a top-level member.
  EXPECT_GT(view.item.ID, 0);

  std::vector<ItemView> read;
  ASSERT_FALSE(Await(pool_.Select("SELECT * FROM sqltest_items", {}, read)));
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].item.ID, view.item.ID);
  EXPECT_EQ(read[0].item.Name, "inner");
  EXPECT_EQ(read[0].item.Count, 3);
  EXPECT_EQ(read[0].Note, "");
}

TEST_F(MappingTest, NullsGiveZeroValues) {
  // Every column is left to its default: id is generated, the others become NULL.
  sqltest::Run(pool_, {"INSERT INTO sqltest_items () VALUES ()"});
  // The single 0 fills `id > ?`, which matches every generated id, so both rounds read the same
  // row.
  for (const sql::Values& values : {sql::Values{}, sql::Values{std::int64_t{0}}}) {
    std::vector<Item> items;
    ASSERT_FALSE(Await(pool_.Select(
        values.empty() ? "SELECT * FROM sqltest_items" : "SELECT * FROM sqltest_items WHERE id > ?", values, items)));
    ASSERT_EQ(items.size(), 1u);
    EXPECT_GT(items[0].ID, 0);
    EXPECT_EQ(items[0].Name, "");
    EXPECT_EQ(items[0].Count, 0);
  }
}

// Rows handed over one by one in a record read again for each: what one row
// set is gone in the next, as each was read into a new record.
TEST_F(MappingTest, EachRowReadsAsANewRecordWould) {
  // Rows with values are followed by rows with NULLs, so a value left in the reused record would
  // show: row 2 would report 5 and row 4 would report 7. The long name exceeds the usual inline
  // string buffer, so it also covers a heap-allocated string being reset.
  sqltest::Run(pool_,
               {"INSERT INTO sqltest_items (id, name, count) VALUES (1, 'a name longer than a short string', 5), "
                "(2, NULL, NULL), (3, 'short', 7), (4, '', NULL)"});
  for (const sql::Values& values : {sql::Values{}, sql::Values{std::int64_t{0}}}) {
    SCOPED_TRACE(values.empty() ? "text query" : "prepared statement");
    const std::string_view statement = values.empty() ? "SELECT * FROM sqltest_items ORDER BY id"
                                                      : "SELECT * FROM sqltest_items WHERE id > ? ORDER BY id";
    std::vector<Item> each;
    // The callback has to copy the item, as the same record is overwritten by the next row.
    ASSERT_FALSE(Await(pool_.SelectEach<Item>(statement, values, [&each](const Item& item) { each.push_back(item); })));
    std::vector<Item> all;
    ASSERT_FALSE(Await(pool_.Select(statement, values, all)));
    ASSERT_EQ(each.size(), 4u);
    for (std::size_t i = 0; i < all.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(each[i].ID, all[i].ID);
      EXPECT_EQ(each[i].Name, all[i].Name);
      EXPECT_EQ(each[i].Count, all[i].Count);
    }
    // Checked against literals too, because the comparison above would also pass if both ways of
    // reading were wrong alike.
    EXPECT_EQ(each[1].Name, "");
    EXPECT_EQ(each[1].Count, 0);
  }
}

TEST_F(MappingTest, ColumnNamesMatchExactly) {
  // The server accepts the column under any letter case; the mapping does not.
  const std::vector<Item> items = ThroughOwnTable("sqltest_case",
                                                  "CREATE TABLE sqltest_case (id BIGINT AUTO_INCREMENT PRIMARY KEY, "
                                                  "NAME VARCHAR(20) NULL, count BIGINT NULL)",
                                                  Item{0, "lost", 4});
  ASSERT_EQ(items.size(), 1u);
  // "lost" was stored, but the result column is called NAME and finds no member, so Name keeps its
  // initial value. The count shows that the row itself was read.
  EXPECT_EQ(items[0].Name, "");
  EXPECT_EQ(items[0].Count, 4);
}

TEST_F(MappingTest, FourByteCharactersAndQuotesRoundTrip) {
  // A four-byte UTF-8 character, both kinds of quote, a backslash and a comment opener: each would
  // alter the data or the statement if encoded or escaped wrongly.
  const std::string name = "emoji \xF0\x9F\x98\x80 O'Brien\\ \"x\"; --";
  Item item{0, name, 1};
  ASSERT_FALSE(Insert(item));
  std::vector<Item> text = All();
  std::vector<Item> prepared;
  ASSERT_FALSE(Await(pool_.Select("SELECT * FROM sqltest_items WHERE name = ?", {name}, prepared)));
  ASSERT_EQ(text.size(), 1u);
  ASSERT_EQ(prepared.size(), 1u);
  // The column's collation ignores case, so the WHERE match alone proves little. These comparisons
  // are byte for byte.
  EXPECT_EQ(text[0].Name, name);
  EXPECT_EQ(prepared[0].Name, name);
}

TEST_F(MappingTest, LongTextReadsWhole) {
  // 100000 bytes fit neither VARCHAR(255) nor TEXT, which ends at 65535 bytes.
  sqltest::Run(pool_, {"ALTER TABLE sqltest_items MODIFY name MEDIUMTEXT NULL"});
  const std::string name(100000, 'n');
  Item item{0, name, 1};
  ASSERT_FALSE(Insert(item));
  std::vector<Item> prepared;
  ASSERT_FALSE(Await(pool_.Select("SELECT * FROM sqltest_items WHERE id = ?", {item.ID}, prepared)));
  ASSERT_EQ(prepared.size(), 1u);
  EXPECT_EQ(prepared[0].Name, name);
}

TEST_F(MappingTest, ValuesMakeAPreparedStatementAndNoValuesATextQuery) {
  Item item{0, "a", 2};
  ASSERT_FALSE(Insert(item));
  struct Status {
    std::string Value;
    // The third argument is the one matched against the result: SHOW STATUS names its columns
    // Variable_name and Value, capital included.
    static constexpr auto Fields() { return std::tuple{core::Column("v", &Status::Value, "Value")}; }
  };
  // One idle connection, reused for each call: its own counter tells.
  auto prepares = [&] {
    Status status;
    EXPECT_FALSE(Await(pool_.SelectInto("SHOW SESSION STATUS LIKE 'Com_stmt_prepare'", {}, status)));
    return std::stoll(status.Value);
  };
  // A baseline is taken instead of expecting zero, since earlier statements on this connection may
  // have been prepared ones.
  const std::int64_t before = prepares();
  std::vector<Item> text;
  ASSERT_FALSE(Await(pool_.Select("SELECT * FROM sqltest_items WHERE name = 'a'", {}, text)));
  EXPECT_EQ(prepares(), before);
  std::vector<Item> prepared;
  ASSERT_FALSE(Await(pool_.Select("SELECT * FROM sqltest_items WHERE name = ? AND count = ?",
                                  {std::string("a"), std::int64_t{2}}, prepared)));
  EXPECT_EQ(prepares(), before + 1);
  ASSERT_EQ(text.size(), 1u);
  ASSERT_EQ(prepared.size(), 1u);
  EXPECT_EQ(text[0].ID, prepared[0].ID);
  // The counter belongs to one session, so the differences above mean something only if a single
  // connection served every call.
  EXPECT_EQ(pool_.OpenCount(), 1u);
}

TEST_F(MappingTest, ConversionErrorIsReportedAfterReadingEveryRow) {
  // `extra` read into an integer: one row holds no number.
  struct Extra {
    std::int64_t ID = 0;
    std::int64_t Value = 0;
    static constexpr auto Fields() {
      return std::tuple{core::Column("id", &Extra::ID, "id"), core::Column("extra", &Extra::Value, "extra")};
    }
  };
  sqltest::Run(pool_, {"INSERT INTO sqltest_items (id, extra) VALUES (1, '10'), (2, 'ten'), (3, '30')"});
  for (const sql::Values& values : {sql::Values{}, sql::Values{std::int64_t{0}}}) {
    std::vector<Extra> rows;
    testing::internal::CaptureStdout();
    // '10' converts, 'ten' raises the error and leaves 0, and '30' is still read. The caller thus
    // gets an error together with all three rows.
    core::Error error = Await(pool_.Select(values.empty() ? "SELECT id, extra FROM sqltest_items ORDER BY id"
                                                          : "SELECT id, extra FROM sqltest_items WHERE id > ? "
                                                            "ORDER BY id",
                                           values, rows));
    // The capture ends before the first ASSERT, which could otherwise leave the test with stdout
    // still redirected.
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(error);
    EXPECT_NE(error.Message().find("ten"), std::string::npos) << error.Message();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].Value, 10);
    EXPECT_EQ(rows[1].ID, 2);
    EXPECT_EQ(rows[1].Value, 0);
    EXPECT_EQ(rows[2].Value, 30);
    // rfind with position 0 looks only at the start, so this tests for a prefix.
    EXPECT_EQ(out.rfind("[SQL] ", 0), 0u) << out;
    EXPECT_NE(out.find(" tests/unit/sql/mapping_test.cpp:"), std::string::npos) << out;
  }
}

TEST_F(MappingTest, FailedStatementIsReportedWithTheCallersPosition) {
  std::vector<Item> items;
  testing::internal::CaptureStdout();
  // The Select call must stay on the very next line: anything inserted between the two makes the
  // expected position wrong.
  const int line = __LINE__ + 1;
  core::Error error = Await(pool_.Select("SELECT * FROM sqltest_missing WHERE id = ?", {std::int64_t{1}}, items));
  const std::string out = testing::internal::GetCapturedStdout();
  ASSERT_TRUE(error);
  // 1146 is the server's error number for a table that does not exist.
  EXPECT_NE(error.Message().find("1146"), std::string::npos) << error.Message();
  // The trailing space stops a longer line number that merely begins with these digits from
  // matching.
  EXPECT_NE(out.find("tests/unit/sql/mapping_test.cpp:" + std::to_string(line) + " "), std::string::npos) << out;
  EXPECT_NE(out.find("sqltest_missing"), std::string::npos) << out;
  // A single newline shows that the failure was logged once, on one line.
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
}

}  // namespace
