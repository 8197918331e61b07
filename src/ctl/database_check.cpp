/*
 * Checks that the database can serve the server's needs and words each shortfall as a finding with
 * its remedy. Every host is first tried on its own; if one answers, a pool over the configured
 * hosts reads the stored columns, which are compared with the tables the settings make necessary,
 * and then the login's privileges on each of those tables. The steps share only the findings list,
 * which they append to. A failure to connect or to read ends the steps that depend on it.
 */
#include "ctl/database_check.hpp"

#include <algorithm>
#include <string_view>
#include <tuple>

#include <fmt/format.h>

#include "dao/schema.hpp"
#include "dao/stored_schema.hpp"

namespace ctl {

namespace {

// Spelled as information_schema lists them, since the comparison with the rows is exact.
constexpr std::string_view kPrivileges[] = {"SELECT", "INSERT", "UPDATE", "DELETE"};

struct privilegeRow {
  std::string Privilege;
  // The name p has to match the alias in the query's first SELECT, which names the columns of the
  // whole UNION.
  static constexpr auto Fields() { return std::tuple{core::Column("p", &privilegeRow::Privilege, "p")}; }
};

// The login's privileges that reach the table: global, on the database (whose
// grant may name it by a pattern) and on the table itself.
constexpr std::string_view kPrivilegesQuery =
    "WITH g AS (SELECT CONCAT('''', SUBSTRING_INDEX(CURRENT_USER(), '@', 1), '''@''', "
    "SUBSTRING_INDEX(CURRENT_USER(), '@', -1), '''') AS who) "
    "SELECT PRIVILEGE_TYPE AS p FROM information_schema.USER_PRIVILEGES, g WHERE GRANTEE = g.who "
    "UNION SELECT PRIVILEGE_TYPE FROM information_schema.SCHEMA_PRIVILEGES, g "
    "WHERE GRANTEE = g.who AND DATABASE() LIKE TABLE_SCHEMA "
    "UNION SELECT PRIVILEGE_TYPE FROM information_schema.TABLE_PRIVILEGES, g "
    "WHERE GRANTEE = g.who AND TABLE_SCHEMA = DATABASE() AND TABLE_NAME = ?";

// The stored type may be larger than wanted, but not smaller or of another kind: a wanted size of
// 100 is met by 255 and not by 50. Text must also be stored in utf8mb4, whatever its size.
bool holds(const dao::ColumnType& want, const dao::StoredColumn& column) {
  const std::optional<dao::ColumnType> stored = dao::TypeOf(column);
  // A stored type that TypeOf cannot place counts as not holding the value, so it is reported
  // rather than passed over.
  if (!stored || stored->kind != want.kind || stored->size < want.size) return false;
  return want.kind != dao::ColumnKind::kText || column.Charset == "utf8mb4";
}

// The stored type as the finding names it: "varchar(100)", "int", "datetime(0)".
std::string describe(const dao::StoredColumn& column) {
  // Only these two print a length; other types with a length, such as text, go by their bare name.
  if (column.Length > 0 && (column.Type == "varchar" || column.Type == "char"))
    return fmt::format("{}({})", column.Type, column.Length);
  if (column.Type == "datetime") return fmt::format("datetime({})", column.Precision);
  return column.Type;
}

std::string typeWanted(const dao::ColumnType& want) {
  switch (want.kind) {
    case dao::ColumnKind::kInteger:
      // Sizes are in bytes: 8 and more gives BIGINT, 4 to 7 INT, and less TINYINT.
      return want.size >= 8 ? "BIGINT" : want.size >= 4 ? "INT" : "TINYINT";
    case dao::ColumnKind::kText:
      // A size of 2048 is still worded as VARCHAR(2048), while 2049 becomes TEXT.
      return want.size > 2048 ? "TEXT in utf8mb4" : fmt::format("VARCHAR({}) in utf8mb4", want.size);
    case dao::ColumnKind::kDateTime:
      return want.size == 0 ? "DATETIME" : fmt::format("DATETIME({})", want.size);
    case dao::ColumnKind::kBytes:
      // A BLOB holds at most 65535 bytes, so a larger size needs the next type up.
      return want.size > 65535 ? "MEDIUMBLOB" : "BLOB";
  }
  return {};
}

// The tables of the features the settings turn on.
std::vector<dao::TableShape> tablesUsed(const SectionOn& sectionOn) {
  std::vector<dao::TableShape> tables;
  for (const dao::TableShape& table : dao::Tables()) {
    // A table without a section belongs to no optional feature and is always checked.
    if (table.section.empty() || sectionOn(table.section)) tables.push_back(table);
  }
  return tables;
}

std::string sectionNeeding(const dao::TableShape& table) {
  return table.section.empty() ? "" : fmt::format(" ([{}] needs it)", table.section);
}

// With no column named, the first column of the table matches, which is how callers test that the
// table exists at all. The result points into the given vector, so it is valid only while that
// stays unchanged; null means not found.
const dao::StoredColumn* find(const std::vector<dao::StoredColumn>& columns, std::string_view table,
                              std::string_view column = {}) {
  for (const dao::StoredColumn& stored : columns) {
    if (stored.Table == table && (column.empty() || stored.Column == column)) return &stored;
  }
  return nullptr;
}

void checkColumns(const std::vector<dao::TableShape>& tables, const std::vector<dao::StoredColumn>& columns,
                  Findings& findings) {
  for (const dao::TableShape& table : tables) {
    // The missing tables get a pass of their own, so that they are listed ahead of the column
    // findings.
    if (find(columns, table.name)) continue;
    findings.push_back(fmt::format("table {} is missing{}: apply db/schema.sql (/usr/share/brindlet/schema.sql)",
                                   table.name, sectionNeeding(table)));
  }
  for (const dao::TableShape& table : tables) {
    // Already reported as missing; going on would add a finding for each of its columns.
    if (!find(columns, table.name)) continue;
    for (const dao::ColumnShape& want : table.columns) {
      const dao::StoredColumn* stored = find(columns, table.name, want.name);
      if (!stored) {
        findings.push_back(fmt::format("column {}.{} is missing: add it as {} (see db/schema.sql)", table.name,
                                       want.name, typeWanted(want.type)));
      } else if (!holds(want.type, *stored)) {
        findings.push_back(fmt::format("column {}.{} is {}: alter it to {}", table.name, want.name, describe(*stored),
                                       typeWanted(want.type)));
      }
    }
  }
}

// The rows join the global, database and table grants, so a privilege held at any one of these
// levels is enough. Each one lacking gives its own finding.
void checkPrivileges(std::string_view table, const std::vector<privilegeRow>& rows, Findings& findings) {
  for (std::string_view privilege : kPrivileges) {
    const bool granted =
        std::any_of(rows.begin(), rows.end(), [&](const privilegeRow& row) { return row.Privilege == privilege; });
    if (!granted) findings.push_back(fmt::format("the login lacks {} on table {}: grant it", privilege, table));
  }
}

core::Awaitable<void> checkSchema(sql::Pool& pool, const SectionOn& sectionOn, Findings& findings) {
  std::vector<dao::StoredColumn> columns;
  if (core::Error error = co_await dao::ReadStoredColumns(pool, columns)) {
    findings.push_back("the columns cannot be read: " + error.Message());
    co_return;
  }
  const std::vector<dao::TableShape> tables = tablesUsed(sectionOn);
  checkColumns(tables, columns, findings);
  for (const dao::TableShape& table : tables) {
    std::vector<privilegeRow> privileges;
    // Fills the query's single placeholder, the table name.
    const sql::Values values{std::string(table.name)};
    if (core::Error error = co_await pool.Select(kPrivilegesQuery, values, privileges)) {
      findings.push_back("the privileges cannot be read: " + error.Message());
      // Ends the whole check, so the tables after this one get no privilege findings.
      co_return;
    }
    checkPrivileges(table.name, privileges, findings);
  }
}

// One pool for each host, so that every one is tried; the index of the
// first that answered, or none.
std::optional<std::size_t> reachHosts(const sql::Options& options, Findings& findings) {
  std::vector<sql::HostPort> hosts = options.hosts;
  // With no host list, the single host and port are tried as a list of one.
  if (hosts.empty()) hosts.push_back({options.host, options.port});
  std::optional<std::size_t> first;
  for (std::size_t i = 0; i < hosts.size(); ++i) {
    sql::Options one = options;
    one.hosts = {hosts[i]};
    // One connection is enough to learn whether the host answers the login.
    one.maxOpen = 1;
    sql::Pool pool;
    if (core::Error error = sql::RunSync(pool.Open(one))) {
      findings.push_back(
          fmt::format("database host {}:{} does not answer the login: {}: check the host, the "
                      "port, the user and the password",
                      hosts[i].host, hosts[i].port, error.Message()));
    } else if (!first) {
      // Only the first success is kept, but the loop goes on, so that a later host that fails is
      // still reported.
      first = i;
    }
    pool.Close();
  }
  return first;
}

}  // namespace

void CheckDatabase(const dao::mysqlStruct& mysql, const SectionOn& sectionOn, Findings& findings) {
  sql::Options options;
  if (dao::OptionsFrom(mysql, options)) return;  // already a finding of the settings
  // Each host that failed has its own finding by now, so nothing is added. Only the presence of an
  // index matters here; the pool below is given the full options.
  if (!reachHosts(options, findings)) return;
  sql::Pool pool;
  if (core::Error error = sql::RunSync(pool.Open(options))) {
    findings.push_back("the database does not answer: " + error.Message());
    return;
  }
  // Waits for the coroutine to end, which keeps the pool and the findings it refers to alive for
  // as long as it runs.
  sql::RunSync(checkSchema(pool, sectionOn, findings));
  pool.Close();
}

}  // namespace ctl
