// The description of the tables is what db/schema.sql makes: applied to an
// empty database, the database reports exactly the described tables, columns
// and types. And the question which tables are missing, asked of it.

#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "dao/schema.hpp"
#include "dao/stored_schema.hpp"
#include "database.hpp"

namespace {

// Two draws padded to eight digits each give 16 characters. Being only hex digits, they can stand
// unquoted in the shell commands and the SQL below.
std::string randomHex() {
  std::random_device random;
  return fmt::format("{:08x}{:08x}", random(), random());
}

// A database of its own made by the private MariaDB's functions: the
// database, a login that may do anything in it, and db/schema.sql applied.
class FreshSchemaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::optional<sql::Options> options = sqltest::OptionsFromEnv();
    const char* instance = std::getenv("BRINDLET_TEST_MYSQL_DIR");
    // The skip ends SetUp and keeps the test body from running, but TearDown still runs, with
    // name_ empty.
    if (!options || instance == nullptr || *instance == '\0') {
      GTEST_SKIP() << "no test database: set BRINDLET_TEST_MYSQL_* and _DIR (scripts/test does)";
    }
    instance_ = instance;
    // The name is kept before anything is made, so that TearDown also drops what a provisioning
    // that failed halfway left behind. It serves as both database and login.
    name_ = "brindlet_schema_" + randomHex();
    const std::string password = randomHex();
    int status = 0;
    sqltest::Shell(fmt::format("brindlet_mariadb_provision \"{}\" {} {} {}", instance_, name_, name_, password),
                   &status);
    ASSERT_EQ(status, 0);
    // Only database, user and password are replaced; the rest of the options stay as the
    // environment gave them.
    options->database = options->user = name_;
    options->password = password;
    const core::Error error = sqltest::Await(pool_.Open(*options));
    ASSERT_FALSE(error) << error.Message();
  }

  void TearDown() override {
    pool_.Close();
    if (name_.empty()) return;
    // The backticks reach the shell as \` since inside double quotes a bare one would start a
    // command substitution. IF EXISTS lets the drop pass when not everything was made.
    sqltest::Shell(
        fmt::format("brindlet_mariadb_root \"{0}\" -e \"DROP DATABASE IF EXISTS \\`{1}\\`; DROP USER IF "
                    "EXISTS '{1}'@'127.0.0.1', '{1}'@'localhost';\"",
                    instance_, name_));
  }

  std::vector<std::string_view> Missing(std::vector<std::string_view> tables) {
    // The entry put in beforehand shows up in the result if MissingTables adds to its output
    // instead of replacing it.
    std::vector<std::string_view> missing{"not cleared"};
    const core::Error error = sqltest::Await(dao::MissingTables(pool_, tables, missing));
    EXPECT_FALSE(error) << error.Message();
    return missing;
  }

  std::string instance_;
  std::string name_;
  sql::Pool pool_;
};

// "table.column kind size", one per column, in each table's order.
using Listing = std::map<std::string, std::vector<std::string>>;

std::string line(std::string_view column, const dao::ColumnType& type) {
  // Indexed by the value of ColumnKind, so the names must keep the order of that enum, and a new
  // kind needs a name here or the index runs past the end.
  constexpr const char* kKinds[] = {"integer", "text", "date-time", "bytes"};
  return fmt::format("{} {} {}", column, kKinds[static_cast<int>(type.kind)], type.size);
}

TEST_F(FreshSchemaTest, TheDescriptionIsWhatTheSchemaFileMakes) {
  std::vector<dao::StoredColumn> stored;
  const core::Error error = sqltest::Await(dao::ReadStoredColumns(pool_, stored));
  ASSERT_FALSE(error) << error.Message();
  Listing reported;
  for (const dao::StoredColumn& column : stored) {
    const std::optional<dao::ColumnType> type = dao::TypeOf(column);
    // A type the description does not know is listed by its own name, which matches no described
    // line, so the column shows in the difference instead of dropping out.
    reported[column.Table].push_back(type ? line(column.Column, *type) : column.Column + " of type " + column.Type);
    if (type && type->kind == dao::ColumnKind::kText) {
      EXPECT_EQ(column.Charset, "utf8mb4") << column.Table << "." << column.Column;
    }
  }
  Listing described;
  for (const dao::TableShape& table : dao::Tables()) {
    std::vector<std::string>& lines = described[std::string(table.name)];
    for (const dao::ColumnShape& column : table.columns) lines.push_back(line(column.name, column.type));
  }
  // Tables compare whatever their order, the columns of a table in order.
  EXPECT_EQ(reported, described);
}

TEST_F(FreshSchemaTest, MissingTablesNamesOnlyTheAbsentOnesInTheirOrder) {
  std::vector<std::string_view> every;
  for (const dao::TableShape& table : dao::Tables()) every.push_back(table.name);
  EXPECT_EQ(Missing(every), std::vector<std::string_view>{});
  // Letter case counts: tags exists, yet Tags is reported as missing.
  EXPECT_EQ(Missing({"tags", "no_such_table", "friendship", "Tags", "also_absent"}),
            (std::vector<std::string_view>{"no_such_table", "Tags", "also_absent"}));
  EXPECT_EQ(Missing({}), std::vector<std::string_view>{});
  // Dropping a table affects no other test, as the fixture makes a new database for each. Only the
  // links group, which uses link_checks, then lacks a table; notify does not.
  sqltest::Run(pool_, {"DROP TABLE link_checks"});
  EXPECT_EQ(Missing(dao::TableNamesOf("links")), std::vector<std::string_view>{"link_checks"});
  EXPECT_EQ(Missing(dao::TableNamesOf("notify")), std::vector<std::string_view>{});
}

}  // namespace
