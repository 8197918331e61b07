/*
 * Asks information_schema what the connected database holds and puts the answers into the terms of
 * the schema description. Rows of the column query become StoredColumn values, which TypeOf then
 * turns into a kind and a size that can be compared with a described ColumnType. The missing-table
 * check is separate: it sends one query with the wanted names as values and works out the gaps
 * from the rows that come back.
 */
#include "dao/stored_schema.hpp"

#include <algorithm>
#include <utility>

namespace dao {

namespace {

// COALESCE turns the NULLs that information_schema gives for inapplicable attributes into 0 or
// empty text: a bigint has no character length, a varchar no date-time precision.
constexpr std::string_view kColumnsQuery =
    "SELECT TABLE_NAME AS t, COLUMN_NAME AS c, DATA_TYPE AS ty, COALESCE(CHARACTER_MAXIMUM_LENGTH, 0) AS len, "
    "COALESCE(DATETIME_PRECISION, 0) AS p, COALESCE(CHARACTER_SET_NAME, '') AS cs "
    "FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() ORDER BY TABLE_NAME, ORDINAL_POSITION";

constexpr std::string_view kIndexesQuery =
    "SELECT DISTINCT TABLE_NAME AS t, INDEX_NAME AS i FROM information_schema.STATISTICS "
    "WHERE TABLE_SCHEMA = DATABASE()";

struct tableRow {
  std::string Name;
  static constexpr auto Fields() { return std::tuple{core::Column("t", &tableRow::Name, "t")}; }
};

// "... IN (?, ?, ?)" for `count` values.
std::string presentTablesQuery(std::size_t count) {
  std::string query =
      "SELECT TABLE_NAME AS t FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME IN (";
  // A count of 3 gives "?, ?, ?"; the names themselves travel as bound values.
  for (std::size_t i = 0; i < count; ++i) query += i == 0 ? "?" : ", ?";
  return query + ")";
}

// The bytes of an integer type; 0 for any other type.
std::int64_t integerBytes(std::string_view type) {
  constexpr std::pair<std::string_view, std::int64_t> kSizes[] = {
      {"tinyint", 1}, {"smallint", 2}, {"mediumint", 3}, {"int", 4}, {"bigint", 8}};
  for (const auto& [name, bytes] : kSizes) {
    if (type == name) return bytes;
  }
  return 0;
}

bool isBytes(std::string_view type) {
  // Types left out here, such as tinyblob or varbinary, end up with no ColumnType at all.
  constexpr std::string_view kBlobs[] = {"blob", "mediumblob", "longblob"};
  return std::find(std::begin(kBlobs), std::end(kBlobs), type) != std::end(kBlobs);
}

bool isText(std::string_view type) {
  constexpr std::string_view kTexts[] = {"varchar", "char", "text", "mediumtext", "longtext"};
  return std::find(std::begin(kTexts), std::end(kTexts), type) != std::end(kTexts);
}

}  // namespace

core::Awaitable<core::Error> ReadStoredColumns(sql::Pool& pool, std::vector<StoredColumn>& columns) {
  co_return co_await pool.Select(kColumnsQuery, {}, columns);
}

core::Awaitable<core::Error> ReadStoredIndexes(sql::Pool& pool, std::vector<StoredIndex>& indexes) {
  co_return co_await pool.Select(kIndexesQuery, {}, indexes);
}

std::optional<ColumnType> TypeOf(const StoredColumn& column) {
  // The 0 that stands for "not an integer" is false here, so other types fall through to the
  // checks below.
  if (const std::int64_t bytes = integerBytes(column.Type)) return ColumnType{ColumnKind::kInteger, bytes};
  if (isText(column.Type)) return ColumnType{ColumnKind::kText, column.Length};
  if (column.Type == "datetime") return ColumnType{ColumnKind::kDateTime, column.Precision};
  if (isBytes(column.Type)) return ColumnType{ColumnKind::kBytes, column.Length};
  return std::nullopt;
}

core::Awaitable<core::Error> MissingTables(sql::Pool& pool, std::span<const std::string_view> tables,
                                           std::vector<std::string_view>& missing) {
  missing.clear();
  // An empty list would produce "IN ()", which MySQL rejects as a syntax error.
  if (tables.empty()) co_return core::Error();
  sql::Values names;
  for (std::string_view table : tables) names.emplace_back(std::string(table));
  const std::string query = presentTablesQuery(tables.size());
  std::vector<tableRow> present;
  if (core::Error error = co_await pool.Select(query, names, present)) co_return error;
  // Walking the wanted names, not the rows, keeps the caller's order whatever order the server
  // answers in. The views put in `missing` point at the caller's text, which must outlive them.
  for (std::string_view table : tables) {
    const bool found =
        std::any_of(present.begin(), present.end(), [&](const tableRow& row) { return row.Name == table; });
    if (!found) missing.push_back(table);
  }
  co_return core::Error();
}

}  // namespace dao
