#include "ctl/database_check.hpp"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <tuple>

#include <fmt/format.h>

#include "check/limits.hpp"

namespace ctl {

namespace {

enum class kind { kInteger, kText, kDateTime };

struct wantedColumn {
  std::string_view table;
  std::string_view column;
  kind type;
  std::int64_t least = 0;  // characters a text holds (bytes for TEXT); fraction digits of a time
};

// The columns the server reads and writes. A feature's tables go here with it.
constexpr wantedColumn kColumns[] = {
    {"friendship", "id", kind::kInteger},
    {"friendship", "siteName", kind::kText, check::MaxNameChars},
    {"friendship", "siteLink", kind::kText, check::MaxLinkChars},
    {"friendship", "imgLink", kind::kText, check::MaxLinkChars},
    {"friendship", "intro", kind::kText, check::MaxIntroBytes},
    {"friendship", "status", kind::kInteger},
    {"tags", "id", kind::kInteger},
    {"tags", "name", kind::kText, check::MaxNameChars},
    {"tags", "create_time", kind::kDateTime, 6},
};

constexpr std::string_view kPrivileges[] = {"SELECT", "INSERT", "UPDATE", "DELETE"};

struct columnRow {
  std::string Table;
  std::string Column;
  std::string Type;
  std::int64_t Length = 0;
  std::int64_t Precision = 0;
  std::string Charset;

  static constexpr auto Fields() {
    return std::tuple{core::Column("t", &columnRow::Table, "t"),     core::Column("c", &columnRow::Column, "c"),
                      core::Column("ty", &columnRow::Type, "ty"),    core::Column("len", &columnRow::Length, "len"),
                      core::Column("p", &columnRow::Precision, "p"), core::Column("cs", &columnRow::Charset, "cs")};
  }
};

struct privilegeRow {
  std::string Privilege;
  static constexpr auto Fields() { return std::tuple{core::Column("p", &privilegeRow::Privilege, "p")}; }
};

constexpr std::string_view kColumnsQuery =
    "SELECT TABLE_NAME AS t, COLUMN_NAME AS c, DATA_TYPE AS ty, COALESCE(CHARACTER_MAXIMUM_LENGTH, 0) AS len, "
    "COALESCE(DATETIME_PRECISION, 0) AS p, COALESCE(CHARACTER_SET_NAME, '') AS cs "
    "FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE()";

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

bool holds(const wantedColumn& want, const columnRow& row) {
  switch (want.type) {
    case kind::kInteger:
      return row.Type == "bigint";
    case kind::kText:
      return (row.Type == "varchar" || row.Type == "text" || row.Type == "mediumtext" || row.Type == "longtext") &&
             row.Length >= want.least && row.Charset == "utf8mb4";
    case kind::kDateTime:
      return row.Type == "datetime" && row.Precision >= want.least;
  }
  return false;
}

std::string typeWanted(const wantedColumn& want) {
  switch (want.type) {
    case kind::kInteger:
      return "BIGINT";
    case kind::kText:
      return want.least > 1024 ? "TEXT in utf8mb4" : fmt::format("VARCHAR({}) in utf8mb4", want.least);
    case kind::kDateTime:
      return fmt::format("DATETIME({})", want.least);
  }
  return {};
}

std::vector<std::string_view> tablesOf() {
  std::vector<std::string_view> tables;
  for (const wantedColumn& want : kColumns) {
    if (std::find(tables.begin(), tables.end(), want.table) == tables.end()) tables.push_back(want.table);
  }
  return tables;
}

void checkColumns(const std::vector<columnRow>& rows, Findings& findings) {
  const auto find = [&](std::string_view table, std::string_view column) -> const columnRow* {
    for (const columnRow& row : rows) {
      if (row.Table == table && (column.empty() || row.Column == column)) return &row;
    }
    return nullptr;
  };
  for (std::string_view table : tablesOf()) {
    if (!find(table, {})) {
      findings.push_back(
          fmt::format("table {} is missing: apply db/schema.sql (/usr/share/brindlet/schema.sql)", table));
    }
  }
  for (const wantedColumn& want : kColumns) {
    if (!find(want.table, {})) continue;
    const columnRow* row = find(want.table, want.column);
    if (!row) {
      findings.push_back(fmt::format("column {}.{} is missing: add it as {} (see db/schema.sql)", want.table,
                                     want.column, typeWanted(want)));
    } else if (!holds(want, *row)) {
      findings.push_back(
          fmt::format("column {}.{} is {}: alter it to {}", want.table, want.column, row->Type, typeWanted(want)));
    }
  }
}

void checkPrivileges(std::string_view table, const std::vector<privilegeRow>& rows, Findings& findings) {
  for (std::string_view privilege : kPrivileges) {
    const bool granted =
        std::any_of(rows.begin(), rows.end(), [&](const privilegeRow& row) { return row.Privilege == privilege; });
    if (!granted) findings.push_back(fmt::format("the login lacks {} on table {}: grant it", privilege, table));
  }
}

sql::Awaitable<void> checkSchema(sql::Pool& pool, Findings& findings) {
  std::vector<columnRow> columns;
  if (core::Error error = co_await pool.Select(kColumnsQuery, {}, columns)) {
    findings.push_back("the columns cannot be read: " + error.Message());
    co_return;
  }
  checkColumns(columns, findings);
  for (std::string_view table : tablesOf()) {
    std::vector<privilegeRow> privileges;
    const sql::Values values{std::string(table)};
    if (core::Error error = co_await pool.Select(kPrivilegesQuery, values, privileges)) {
      findings.push_back("the privileges cannot be read: " + error.Message());
      co_return;
    }
    checkPrivileges(table, privileges, findings);
  }
}

// One pool for each host, so that every one is tried; the index of the
// first that answered, or none.
std::optional<std::size_t> reachHosts(const sql::Options& options, Findings& findings) {
  std::vector<sql::HostPort> hosts = options.hosts;
  if (hosts.empty()) hosts.push_back({options.host, options.port});
  std::optional<std::size_t> first;
  for (std::size_t i = 0; i < hosts.size(); ++i) {
    sql::Options one = options;
    one.hosts = {hosts[i]};
    one.maxOpen = 1;
    sql::Pool pool;
    if (core::Error error = sql::RunSync(pool.Open(one))) {
      findings.push_back(
          fmt::format("database host {}:{} does not answer the login: {}: check the host, the "
                      "port, the user and the password",
                      hosts[i].host, hosts[i].port, error.Message()));
    } else if (!first) {
      first = i;
    }
    pool.Close();
  }
  return first;
}

}  // namespace

void CheckDatabase(const dao::mysqlStruct& mysql, Findings& findings) {
  sql::Options options;
  if (dao::OptionsFrom(mysql, options)) return;  // already a finding of the settings
  if (!reachHosts(options, findings)) return;
  sql::Pool pool;
  if (core::Error error = sql::RunSync(pool.Open(options))) {
    findings.push_back("the database does not answer: " + error.Message());
    return;
  }
  sql::RunSync(checkSchema(pool, findings));
  pool.Close();
}

}  // namespace ctl
