/*
 * Compares the statements of the schema file with what the database has and runs the missing ones.
 * Migrate leads: the file is parsed in full before the pool opens, then create runs as a coroutine
 * that fills a shared migration record, and the closing reports are written from that record. Each
 * statement runs on its own, so a failure stops the run but keeps what was created before it, and
 * a later run continues from there. Progress and errors go to standard error, the created objects
 * and the count to standard output.
 */
#include "ctl/migrate_command.hpp"

#include <algorithm>
#include <string_view>
#include <tuple>
#include <vector>

#include <fmt/format.h>

#include "ctl/commands.hpp"
#include "ctl/progress.hpp"
#include "ctl/read_file.hpp"
#include "ctl/schema_file.hpp"
#include "ctl/schema_statements.hpp"
#include "ctl/store.hpp"
#include "dao/init.hpp"
#include "dao/stored_schema.hpp"
#include "logging/logging.hpp"

namespace ctl {

namespace {

using Creates = SchemaStatement::Creates;

// The login as the server matched it ('user'@'host'), and its database.
struct loginRow {
  std::string Account;
  std::string Database;
  static constexpr auto Fields() {
    return std::tuple{core::Column("a", &loginRow::Account, "a"), core::Column("d", &loginRow::Database, "d")};
  }
};

// The state of one run, handed by reference from step to step: readSchema fills the statements,
// findLacking picks the lacking ones, and create counts what it made.
struct migration {
  std::vector<SchemaStatement> statements;
  // These point into `statements`, which must not grow or be reordered once findLacking has run.
  std::vector<const SchemaStatement*> lacking;  // what the database lacks, in the file's order
  int tablesCreated = 0;
  int indexesCreated = 0;
  // Set beside the returned error when a statement of the run is refused; a failed read of the
  // tables or indexes leaves it empty.
  core::Error refused;  // the server refused the login a privilege
};

// A count of 1 gives "1 table", while 0 and 2 give "0 tables" and "2 tables".
std::string counted(int count, std::string_view one, std::string_view many) {
  return fmt::format("{} {}", count, count == 1 ? one : many);
}

std::string tablesAndIndexes(int tables, int indexes) {
  return counted(tables, "table", "tables") + " and " + counted(indexes, "index", "indexes");
}

// The server's numbers for a statement or a database refused to the login.
bool isPrivilegeRefusal(const core::Error& error) {
  // The space after the number keeps a longer one, such as 11420, from matching.
  return error.Message().starts_with("Error 1142 ") || error.Message().starts_with("Error 1044 ");
}

// Two tables may each have an index of the same name in MySQL, so the table has to match as well
// as the name.
bool hasIndex(const std::vector<dao::StoredIndex>& indexes, const SchemaStatement& statement) {
  return std::any_of(indexes.begin(), indexes.end(), [&](const dao::StoredIndex& index) {
    return index.Table == statement.table && index.Name == statement.name;
  });
}

core::Awaitable<core::Error> findLacking(migration& run) {
  std::vector<std::string_view> tables;
  for (const SchemaStatement& statement : run.statements) {
    if (statement.creates == Creates::kTable) tables.push_back(statement.name);
  }
  std::vector<std::string_view> missing;
  if (core::Error error = co_await dao::MissingTables(dao::DB, tables, missing)) co_return error;
  std::vector<dao::StoredIndex> indexes;
  if (core::Error error = co_await dao::ReadStoredIndexes(dao::DB, indexes)) co_return error;
  // An index whose table is missing has no stored entry either, so both end up in the list. The
  // file's order is kept, so a table written before its index is also created before it.
  for (const SchemaStatement& statement : run.statements) {
    const bool lacks = statement.creates == Creates::kTable
                           ? std::find(missing.begin(), missing.end(), statement.name) != missing.end()
                           : !hasIndex(indexes, statement);
    if (lacks) run.lacking.push_back(&statement);
  }
  co_return core::Error();
}

// Runs one statement in a transaction of its own. MySQL commits a CREATE implicitly, so several of
// them could not be undone together anyway.
core::Awaitable<core::Error> execute(const SchemaStatement& statement) {
  sql::Tx tx;
  if (core::Error error = co_await dao::DB.Begin(tx)) co_return error;
  if (core::Error error = co_await tx.Exec(statement.text, {})) co_return error;
  co_return co_await tx.Commit();
}

// Creates what is lacking, in order, and stops at the first error. The counters rise after a
// statement has succeeded, so after an error they still tell exactly what was made.
core::Awaitable<core::Error> create(migration& run, Progress& progress) {
  if (core::Error error = co_await findLacking(run)) co_return error;
  progress.Begin("creating", run.lacking.size(), "tables and indexes");
  for (const SchemaStatement* statement : run.lacking) {
    // Reports the finished ones before the next starts, so a slow CREATE is not counted while it
    // runs.
    progress.Advance(run.tablesCreated + run.indexesCreated);
    if (core::Error error = co_await execute(*statement)) {
      // A refused privilege is kept apart from other errors because Migrate answers it with a
      // GRANT line.
      if (isPrivilegeRefusal(error)) run.refused = error;
      co_return error;
    }
    if (statement->creates == Creates::kTable) {
      ++run.tablesCreated;
      logging::Stdout(fmt::format("created table {}\n", statement->name));
    } else {
      ++run.indexesCreated;
      logging::Stdout(fmt::format("created index {} on {}\n", statement->name, statement->table));
    }
  }
  progress.Advance(run.tablesCreated + run.indexesCreated);
  progress.End();
  co_return core::Error();
}

// Doubles quotes and backslashes for a MySQL string literal: it's becomes 'it''s'.
std::string quotedText(std::string_view text) {
  std::string quoted = "'";
  for (const char c : text) {
    if (c == '\'' || c == '\\') quoted += c;
    quoted += c;
  }
  return quoted + "'";
}

// Within backticks the backtick alone needs doubling: a`b becomes `a``b`.
std::string quotedName(std::string_view name) {
  std::string quoted = "`";
  for (const char c : name) {
    if (c == '`') quoted += c;
    quoted += c;
  }
  return quoted + "`";
}

// GRANT CREATE, INDEX ON `db`.* TO 'user'@'host': what the statements left
// to run need, for the login the server matched.
core::Awaitable<std::string> grantLine(const migration& run) {
  std::vector<loginRow> login;
  // An empty result means that no GRANT can be offered; reportRefusal then leaves that part out.
  if (co_await dao::DB.Select("SELECT CURRENT_USER() AS a, DATABASE() AS d", {}, login) || login.empty()) {
    co_return std::string();
  }
  const std::string& account = login.front().Account;
  // The last @ is the separator, since a user name may hold one itself: a@b@localhost is user a@b
  // on host localhost.
  const std::size_t at = account.rfind('@');
  if (at == std::string::npos) co_return std::string();
  // Looks through the whole lacking list, including what this run has already created: with a
  // table made and an index refused, the line names CREATE and INDEX.
  const auto needs = [&](Creates creates) {
    return std::any_of(run.lacking.begin(), run.lacking.end(),
                       [&](const SchemaStatement* statement) { return statement->creates == creates; });
  };
  std::string privileges = needs(Creates::kTable) ? "CREATE" : "";
  if (needs(Creates::kIndex)) privileges += privileges.empty() ? "INDEX" : ", INDEX";
  co_return fmt::format("GRANT {} ON {}.* TO {}@{};", privileges, quotedName(login.front().Database),
                        quotedText(account.substr(0, at)), quotedText(account.substr(at + 1)));
}

// Asks the database for the login through grantLine, so it has to run while the pool is still
// open.
void reportRefusal(const migration& run) {
  logging::WriteAll(2, "migrate: the login may not create what the database lacks: " + run.refused.Message() + "\n");
  const std::string grant = sql::RunSync(grantLine(run));
  if (grant.empty()) return;
  logging::WriteAll(2, "migrate: as the database's administrator, grant it with:\n" + grant + "\n");
}

void reportCount(const migration& run, const core::Error& error) {
  const int created = run.tablesCreated + run.indexesCreated;
  const std::string made = tablesAndIndexes(run.tablesCreated, run.indexesCreated);
  if (error) {
    logging::Stdout("created " + made + ", then stopped\n");
  } else if (created == 0) {
    int tables = 0;
    for (const SchemaStatement& statement : run.statements) tables += statement.creates == Creates::kTable ? 1 : 0;
    const int indexes = static_cast<int>(run.statements.size()) - tables;
    logging::Stdout("nothing was missing: " + tablesAndIndexes(tables, indexes) + " there already\n");
  } else {
    // With 7 statements in the file, 2 tables and 1 index made, this prints "created 2 tables and
    // 1 index; 4 there already".
    logging::Stdout(fmt::format("created {}; {} there already\n", made, run.statements.size() - created));
  }
}

// Loads and parses the file with no database involved, which is why a refusal can say that nothing
// was applied.
bool readSchema(migration& run) {
  const std::string path = FindSchemaFile();
  logging::WriteAll(2, "schema file: " + path + "\n");
  std::string text;
  if (!ReadFile(path, text)) {
    logging::WriteAll(2, "migrate: " + path + " cannot be read\n");
    return false;
  }
  if (core::Error error = ParseSchema(text, run.statements)) {
    logging::WriteAll(2, "migrate: " + path + " " + error.Message() + ": nothing applied\n");
    return false;
  }
  return true;
}

}  // namespace

int Migrate(const Settings& settings) {
  migration run;
  if (!readSchema(run)) return kFinding;
  if (!OpenStore(settings)) return kFinding;
  Progress progress("migrate");
  const core::Error error = sql::RunSync(create(run, progress));
  if (run.refused) {
    reportRefusal(run);
  } else if (error) {
    logging::WriteAll(2, "migrate: " + error.Message() + "\n");
  }
  // Closed after reportRefusal, whose query needs the pool; the count below needs just the record.
  CloseStore();
  reportCount(run, error);
  return error ? kFinding : kSuccess;
}

}  // namespace ctl
