#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/fields.hpp"
#include "dao/schema.hpp"
#include "sql/sql.hpp"

namespace dao {

// A column as information_schema reports it.
struct StoredColumn {
  std::string Table;
  std::string Column;
  std::string Type;  // DATA_TYPE: "bigint", "varchar", "datetime", ...
  std::int64_t Length = 0;
  std::int64_t Precision = 0;
  std::string Charset;

  static constexpr auto Fields() {
    return std::tuple{
        core::Column("t", &StoredColumn::Table, "t"),     core::Column("c", &StoredColumn::Column, "c"),
        core::Column("ty", &StoredColumn::Type, "ty"),    core::Column("len", &StoredColumn::Length, "len"),
        core::Column("p", &StoredColumn::Precision, "p"), core::Column("cs", &StoredColumn::Charset, "cs")};
  }
};

// An index as information_schema reports it.
struct StoredIndex {
  std::string Table;
  std::string Name;

  static constexpr auto Fields() {
    return std::tuple{core::Column("t", &StoredIndex::Table, "t"), core::Column("i", &StoredIndex::Name, "i")};
  }
};

// Every column of the connection's database, each table's in their order.
core::Awaitable<core::Error> ReadStoredColumns(sql::Pool& pool, std::vector<StoredColumn>& columns);

// Every index of the connection's database.
core::Awaitable<core::Error> ReadStoredIndexes(sql::Pool& pool, std::vector<StoredIndex>& indexes);

// The stored column's type in the description's terms; none for a type that
// holds none of the kinds as the server writes them.
std::optional<ColumnType> TypeOf(const StoredColumn& column);

// Which of `tables` the connection's database lacks, in their order: one
// question, an error when it could not be asked.
core::Awaitable<core::Error> MissingTables(sql::Pool& pool, std::span<const std::string_view> tables,
                                           std::vector<std::string_view>& missing);

}  // namespace dao
