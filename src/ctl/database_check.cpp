/*
 * Compares the live database with a table of the columns the server needs and adds one line to the
 * findings for each difference. CheckDatabase tries every host by itself, then opens one pool with
 * the full options and runs checkSchema on it. That reads all columns of the current schema in one
 * query, lets checkColumns compare them with the part of kColumns that the turned-on features use,
 * and then asks for the login's privileges table by table. A connection or query that fails
 * becomes a finding too, so the caller has only the findings to look at.
 */
#include "ctl/database_check.hpp"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <tuple>

#include <fmt/format.h>

#include "check/limits.hpp"

namespace ctl {

namespace {

// The families of types a column can be checked against. Both holds and typeWanted switch on it,
// so a new value needs a case in each.
enum class kind { kInteger, kText, kDateTime };

// Which settings section turns a table on; none: always used.
enum class feature { kAlways, kLinks, kNotify };

// One column the server needs. A stored type passes when it holds at least this much, so a wider
// column is accepted.
struct wantedColumn {
  std::string_view table;
  std::string_view column;
  kind type;
  // Bytes an integer holds; characters a text holds (bytes for TEXT);
  // fraction digits of a time.
  std::int64_t least = 0;
  // The rows of friendship and tags name only four values and so fall to kAlways.
  feature needs = feature::kAlways;
};

constexpr std::int64_t kBig = 8;  // BIGINT
constexpr std::int64_t kInt = 4;
constexpr std::int64_t kTiny = 1;

// Sets the table and its feature together, so that no row of link_checks can be listed without the
// section that turns it on.
constexpr wantedColumn linkChecks(std::string_view column, kind type, std::int64_t least) {
  return {"link_checks", column, type, least, feature::kLinks};
}

// Does the same for notifications and the notify feature.
constexpr wantedColumn notifications(std::string_view column, kind type, std::int64_t least) {
  return {"notifications", column, type, least, feature::kNotify};
}

// The columns the server reads and writes. A feature's tables go here with it.
constexpr wantedColumn kColumns[] = {
    {"friendship", "id", kind::kInteger, kBig},
    {"friendship", "siteName", kind::kText, check::MaxNameChars},
    {"friendship", "siteLink", kind::kText, check::MaxLinkChars},
    {"friendship", "imgLink", kind::kText, check::MaxLinkChars},
    {"friendship", "intro", kind::kText, check::MaxIntroBytes},
    {"friendship", "status", kind::kInteger, kBig},
    {"tags", "id", kind::kInteger, kBig},
    {"tags", "name", kind::kText, check::MaxNameChars},
    {"tags", "create_time", kind::kDateTime, 6},
    linkChecks("link_id", kind::kInteger, kBig),
    linkChecks("checked_at", kind::kInteger, kBig),
    linkChecks("outcome", kind::kText, 32),
    linkChecks("http_status", kind::kInteger, kInt),
    linkChecks("final_url", kind::kText, 2048),
    linkChecks("elapsed_ms", kind::kInteger, kBig),
    linkChecks("failures", kind::kInteger, kBig),
    linkChecks("last_ok_at", kind::kInteger, kBig),
    linkChecks("backlink", kind::kInteger, kTiny),
    linkChecks("image", kind::kText, 32),
    linkChecks("due_at", kind::kInteger, kBig),
    linkChecks("claimed_until", kind::kInteger, kBig),
    linkChecks("claimed_by", kind::kText, 64),
    linkChecks("hidden_by_checker", kind::kInteger, kTiny),
    {"applicant_contacts", "link_id", kind::kInteger, kBig, feature::kNotify},
    {"applicant_contacts", "email", kind::kText, 254, feature::kNotify},
    notifications("id", kind::kInteger, kBig),
    notifications("delivery_id", kind::kText, 32),
    notifications("event", kind::kText, 32),
    notifications("channel", kind::kText, 16),
    notifications("link_id", kind::kInteger, kBig),
    notifications("site_name", kind::kText, check::MaxNameChars),
    notifications("site_link", kind::kText, check::MaxLinkChars),
    notifications("link_status", kind::kInteger, kBig),
    notifications("created_at", kind::kDateTime, 0),
    notifications("state", kind::kText, 16),
    notifications("attempts", kind::kInteger, kInt),
    notifications("window_start", kind::kDateTime, 0),
    notifications("next_try_at", kind::kDateTime, 0),
    notifications("claimed_until", kind::kDateTime, 0),
    notifications("claim_token", kind::kText, 32),
    notifications("last_error", kind::kText, 1024),
    notifications("delivered_at", kind::kDateTime, 0),
};

// Spelled in capitals as information_schema gives them, because checkPrivileges compares the words
// exactly.
constexpr std::string_view kPrivileges[] = {"SELECT", "INSERT", "UPDATE", "DELETE"};

// One row of kColumnsQuery. The names in Fields have to match the aliases in that query: t, c, ty,
// len, p and cs.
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

// One row of kPrivilegesQuery, which returns its word under the alias p.
struct privilegeRow {
  std::string Privilege;
  static constexpr auto Fields() { return std::tuple{core::Column("p", &privilegeRow::Privilege, "p")}; }
};

// The COALESCE calls turn NULL into 0 or an empty text, since the fields of columnRow have no
// null: an integer column, for example, has neither a length nor a character set.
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

// The bytes of an integer type; 0 for any other type.
std::int64_t integerBytes(std::string_view type) {
  // These are MySQL's storage sizes, so types can be compared by number instead of by name.
  constexpr std::pair<std::string_view, std::int64_t> kSizes[] = {
      {"tinyint", 1}, {"smallint", 2}, {"mediumint", 3}, {"int", 4}, {"bigint", 8}};
  for (const auto& [name, bytes] : kSizes) {
    if (type == name) return bytes;
  }
  return 0;
}

// True when the stored column can take what the server writes. For integers the 0 that
// integerBytes gives another type fails, as each integer entry asks for at least 1: an int (4)
// fails where BIGINT (8) is wanted, while a bigint passes for TINYINT. A text must be long enough
// and also in utf8mb4, so a varchar of the right length in latin1 fails. A datetime(3) fails where
// 6 digits are wanted, and passes where 0 are.
bool holds(const wantedColumn& want, const columnRow& row) {
  switch (want.type) {
    case kind::kInteger:
      return integerBytes(row.Type) >= want.least;
    case kind::kText:
      return (row.Type == "varchar" || row.Type == "char" || row.Type == "text" || row.Type == "mediumtext" ||
              row.Type == "longtext") &&
             row.Length >= want.least && row.Charset == "utf8mb4";
    case kind::kDateTime:
      return row.Type == "datetime" && row.Precision >= want.least;
  }
  return false;
}

// The stored type as the finding names it: "varchar(100)", "int", "datetime(0)".
std::string describe(const columnRow& row) {
  // Only these two types are shown with their length. A text column has one in information_schema
  // too, but is named by its type alone.
  if (row.Length > 0 && (row.Type == "varchar" || row.Type == "char"))
    return fmt::format("{}({})", row.Type, row.Length);
  if (row.Type == "datetime") return fmt::format("datetime({})", row.Precision);
  return row.Type;
}

// The type a finding tells the operator to use, made from the same least value that holds compares
// with, so that following the advice satisfies the check.
std::string typeWanted(const wantedColumn& want) {
  switch (want.type) {
    case kind::kInteger:
      // Takes the smallest of the three names that is large enough: 8 gives BIGINT, 4 gives INT
      // and 1 gives TINYINT.
      return want.least >= kBig ? "BIGINT" : want.least >= kInt ? "INT" : "TINYINT";
    case kind::kText:
      // The limit is exclusive: final_url with its 2048 characters is still advised as
      // VARCHAR(2048), and anything longer as TEXT.
      return want.least > 2048 ? "TEXT in utf8mb4" : fmt::format("VARCHAR({}) in utf8mb4", want.least);
    case kind::kDateTime:
      return want.least == 0 ? "DATETIME" : fmt::format("DATETIME({})", want.least);
  }
  return {};
}

// Ties a column's feature to the flag of the settings section, so tables of a section that is not
// there are neither missed nor checked.
bool used(const wantedColumn& want, const DatabaseFeatures& features) {
  switch (want.needs) {
    case feature::kAlways:
      return true;
    case feature::kLinks:
      return features.links;
    case feature::kNotify:
      return features.notify;
  }
  return false;
}

// The columns the settings' features use.
std::vector<wantedColumn> columnsOf(const DatabaseFeatures& features) {
  std::vector<wantedColumn> columns;
  for (const wantedColumn& want : kColumns) {
    if (used(want, features)) columns.push_back(want);
  }
  return columns;
}

// Lists each table once, in the order of first appearance. The views point into the names of
// kColumns, which live as long as the program, so they outlast the vector passed in.
std::vector<std::string_view> tablesOf(const std::vector<wantedColumn>& columns) {
  std::vector<std::string_view> tables;
  for (const wantedColumn& want : columns) {
    if (std::find(tables.begin(), tables.end(), want.table) == tables.end()) tables.push_back(want.table);
  }
  return tables;
}

// Starts with a space because it is put straight after "is missing": link_checks gives "table
// link_checks is missing ([links] needs it)". A table that is always used adds nothing.
std::string_view sectionNeeding(const wantedColumn& want) {
  switch (want.needs) {
    case feature::kAlways:
      return "";
    case feature::kLinks:
      return " ([links] needs it)";
    case feature::kNotify:
      return " ([notify] needs it)";
  }
  return "";
}

// Works in two passes: missing tables first, then the columns of the tables that exist. A missing
// tags table thus gives one finding instead of one for each of its three columns.
void checkColumns(const std::vector<wantedColumn>& wanted, const std::vector<columnRow>& rows, Findings& findings) {
  // With an empty column name any row of the table matches, which is how the existence of a table
  // is tested. The pointer goes into rows and is valid while rows is unchanged.
  const auto find = [&](std::string_view table, std::string_view column) -> const columnRow* {
    for (const columnRow& row : rows) {
      if (row.Table == table && (column.empty() || row.Column == column)) return &row;
    }
    return nullptr;
  };
  std::vector<std::string_view> missing;
  for (const wantedColumn& want : wanted) {
    if (find(want.table, {})) continue;
    // Several wanted columns share a table, so one already reported is passed over.
    if (std::find(missing.begin(), missing.end(), want.table) != missing.end()) continue;
    missing.push_back(want.table);
    findings.push_back(fmt::format("table {} is missing{}: apply db/schema.sql (/usr/share/brindlet/schema.sql)",
                                   want.table, sectionNeeding(want)));
  }
  for (const wantedColumn& want : wanted) {
    // The first pass has reported this table.
    if (!find(want.table, {})) continue;
    const columnRow* row = find(want.table, want.column);
    if (!row) {
      findings.push_back(fmt::format("column {}.{} is missing: add it as {} (see db/schema.sql)", want.table,
                                     want.column, typeWanted(want)));
    } else if (!holds(want, *row)) {
      findings.push_back(
          fmt::format("column {}.{} is {}: alter it to {}", want.table, want.column, describe(*row), typeWanted(want)));
    }
  }
}

// Gives one finding for each privilege that no row names: rows with SELECT and INSERT alone give
// two, for UPDATE and DELETE.
void checkPrivileges(std::string_view table, const std::vector<privilegeRow>& rows, Findings& findings) {
  for (std::string_view privilege : kPrivileges) {
    const bool granted =
        std::any_of(rows.begin(), rows.end(), [&](const privilegeRow& row) { return row.Privilege == privilege; });
    if (!granted) findings.push_back(fmt::format("the login lacks {} on table {}: grant it", privilege, table));
  }
}

// Takes references, so the caller has to keep the pool, features and findings alive until it has
// finished; CheckDatabase does so by waiting in RunSync.
sql::Awaitable<void> checkSchema(sql::Pool& pool, const DatabaseFeatures& features, Findings& findings) {
  std::vector<columnRow> columns;
  // Without the column list every table would look missing, so a failed read ends the check with
  // this one finding.
  if (core::Error error = co_await pool.Select(kColumnsQuery, {}, columns)) {
    findings.push_back("the columns cannot be read: " + error.Message());
    co_return;
  }
  const std::vector<wantedColumn> wanted = columnsOf(features);
  checkColumns(wanted, columns, findings);
  // Privileges are asked for by table because a grant may cover a single table; the name fills the
  // query's one placeholder.
  for (std::string_view table : tablesOf(wanted)) {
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
  // A configuration without a host list uses the single host and port, so the loop below handles
  // both forms.
  if (hosts.empty()) hosts.push_back({options.host, options.port});
  std::optional<std::size_t> first;
  for (std::size_t i = 0; i < hosts.size(); ++i) {
    sql::Options one = options;
    // The pool gets just this host, so a host that is down cannot be hidden by another that
    // answers.
    one.hosts = {hosts[i]};
    // One connection is enough to try the login.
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
    // Runs after a failed open as well as a good one, before the next host is tried.
    pool.Close();
  }
  return first;
}

}  // namespace

void CheckDatabase(const dao::mysqlStruct& mysql, const DatabaseFeatures& features, Findings& findings) {
  sql::Options options;
  if (dao::OptionsFrom(mysql, options)) return;  // already a finding of the settings
  // With no host answering, each already has its own finding, and a further attempt would only
  // repeat them.
  if (!reachHosts(options, findings)) return;
  sql::Pool pool;
  // Opens with the complete options again, as the pools of reachHosts were closed one by one; a
  // failure is still possible here and is reported.
  if (core::Error error = sql::RunSync(pool.Open(options))) {
    findings.push_back("the database does not answer: " + error.Message());
    return;
  }
  sql::RunSync(checkSchema(pool, features, findings));
  pool.Close();
}

}  // namespace ctl
