// The reading of a schema file: only statements that create a table or an
// index of the connection's database pass, and nothing else is ever sent.

#include "ctl/schema_statements.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Creates = ctl::SchemaStatement::Creates;

// An EXPECT is used because ASSERT macros return without a value and so work only in void
// functions; after an error the caller goes on with whatever was collected.
std::vector<ctl::SchemaStatement> parsed(std::string_view text) {
  std::vector<ctl::SchemaStatement> statements;
  const core::Error error = ctl::ParseSchema(text, statements);
  EXPECT_FALSE(error) << error.Message();
  return statements;
}

TEST(SchemaStatementsTest, TheTreesSchemaFileIsTablesAndOneIndex) {
  // The source root is joined to the path at compile time, so the test does not depend on the
  // directory it runs in. A file that cannot be opened leaves the text empty, and the list below
  // then cannot match.
  std::ifstream file(BRINDLET_SOURCE_ROOT "/db/schema.sql");
  std::ostringstream text;
  text << file.rdbuf();
  std::vector<std::string> made;
  for (const ctl::SchemaStatement& statement : parsed(text.str())) {
    made.push_back((statement.creates == Creates::kTable ? "table " : "index ") + statement.name + " on " +
                   statement.table);
    // The text of a statement starts at its CREATE, without the comments or blank lines before it,
    // and ends before the semicolon that closes it.
    EXPECT_TRUE(statement.text.starts_with("CREATE ")) << statement.text;
    EXPECT_FALSE(statement.text.ends_with(";")) << statement.text;
  }
  // The order is that of the file, so a table added to or moved in db/schema.sql has to be added
  // or moved here as well.
  EXPECT_EQ(made,
            (std::vector<std::string>{
                "table friendship on friendship", "table tags on tags", "index idx_friendship_siteLink on friendship",
                "table applicant_contacts on applicant_contacts", "table notifications on notifications",
                "table link_checks on link_checks", "table link_groups on link_groups",
                "table link_places on link_places", "table feeds on feeds", "table feed_posts on feed_posts",
                "table avatars on avatars", "table avatar_fetches on avatar_fetches"}));
}

// Semicolons stand in a -- comment, a backtick name, a single-quoted text, a double-quoted text
// and a # comment; taking any of them as an end would give more than one statement. The last
// statement needs no semicolon, and lower-case keywords pass.
TEST(SchemaStatementsTest, QuotesAndCommentsDoNotEndAStatement) {
  const auto statements = parsed(
      "-- a comment; with a semicolon\n"
      "create table if not exists `odd``name` (\n"
      "  `a;b` VARCHAR(8) DEFAULT 'x;''y' COMMENT \"z;\", # another; comment\n"
      "  c INT\n"
      ")");
  ASSERT_EQ(statements.size(), 1u);
  // The name is unquoted, its doubled backtick becoming one, while the text below keeps the
  // quoting as written.
  EXPECT_EQ(statements[0].name, "odd`name");
  // The leading comment is gone, and the # comment has become one space: with the space already
  // after the comma that makes two before the line feed, which stays.
  EXPECT_EQ(statements[0].text,
            "create table if not exists `odd``name` (\n"
            "  `a;b` VARCHAR(8) DEFAULT 'x;''y' COMMENT \"z;\",  \n"
            "  c INT\n"
            ")");
}

struct refusedCase {
  const char* name;
  const char* text;
  const char* error;
};

void PrintTo(const refusedCase& refused, std::ostream* out) { *out << refused.name; }

class SchemaRefusalTest : public ::testing::TestWithParam<refusedCase> {};

TEST_P(SchemaRefusalTest, RefusesTheWholeFile) {
  std::vector<ctl::SchemaStatement> statements;
  const core::Error error = ctl::ParseSchema(GetParam().text, statements);
  ASSERT_TRUE(error);
  EXPECT_EQ(error.Message(), GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SchemaRefusalTest,
    ::testing::Values(
        refusedCase{"Alter", "CREATE TABLE IF NOT EXISTS t (a INT);\nALTER TABLE t DROP a;",
                    "line 2: not a CREATE TABLE IF NOT EXISTS or CREATE INDEX IF NOT EXISTS of this database"},
        refusedCase{"Drop", "DROP TABLE friendship",
                    "line 1: not a CREATE TABLE IF NOT EXISTS or CREATE INDEX IF NOT "
                    "EXISTS of this database"},
        refusedCase{"WithoutIfNotExists", "CREATE TABLE t (a INT)",
                    "line 1: not a CREATE TABLE IF NOT EXISTS or CREATE INDEX IF NOT EXISTS of this database"},
        refusedCase{"OrReplace", "CREATE OR REPLACE TABLE t (a INT)",
                    "line 1: not a CREATE TABLE IF NOT EXISTS or CREATE INDEX IF NOT EXISTS of this database"},
        refusedCase{"OtherDatabase", "CREATE TABLE IF NOT EXISTS mysql.t (a INT)",
                    "line 1: not a CREATE TABLE IF NOT EXISTS or CREATE INDEX IF NOT EXISTS of this database"},
        refusedCase{"IndexOnOtherDatabase", "CREATE INDEX IF NOT EXISTS i ON mysql.user (User)",
                    "line 1: not a CREATE TABLE IF NOT EXISTS or CREATE INDEX IF NOT EXISTS of this database"},
        refusedCase{"Like", "CREATE TABLE IF NOT EXISTS t LIKE friendship",
                    "line 1: not a CREATE TABLE IF NOT EXISTS or CREATE INDEX IF NOT EXISTS of this database"},
        refusedCase{"FromSelect", "\n\nCREATE TABLE IF NOT EXISTS t (a INT) SELECT 1 AS a",
                    "line 3: a table made from a SELECT"},
        refusedCase{"BlockComment", "CREATE TABLE IF NOT EXISTS t (a INT) /*!50000 , b INT */",
                    "line 1: a /* comment */, whose text the server may run"},
        refusedCase{"Backslash", "CREATE TABLE IF NOT EXISTS t (a VARCHAR(8) DEFAULT 'x\\'; DROP TABLE t; -- ')",
                    "line 1: a backslash in a quoted text"},
        refusedCase{"UnclosedQuote", "CREATE TABLE IF NOT EXISTS t (a VARCHAR(8) DEFAULT 'x)",
                    "line 1: a quote that is never closed"}),
    [](const ::testing::TestParamInfo<refusedCase>& info) { return std::string(info.param.name); });

}  // namespace
