#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace dao {

// What the server keeps in a column.
enum class ColumnKind { kInteger, kText, kDateTime, kBytes };

// A column's type as far as the server relies on it.
struct ColumnType {
  ColumnKind kind;
  // Bytes of an integer; characters of a text (65,535 bytes for TEXT);
  // fraction digits of a date-time; bytes of a binary column.
  std::int64_t size;

  friend bool operator==(const ColumnType&, const ColumnType&) = default;
};

struct ColumnShape {
  std::string_view name;
  ColumnType type;
};

struct TableShape {
  std::string_view name;
  // The settings section whose feature uses the table; empty: always used.
  std::string_view section;
  std::span<const ColumnShape> columns;
};

// Every table the server reads and writes, with the columns and types of
// db/schema.sql (text in utf8mb4). A feature's tables go here with it.
std::span<const TableShape> Tables();

// The names of the tables that the feature of `section` uses, in the order
// of Tables().
std::vector<std::string_view> TableNamesOf(std::string_view section);

}  // namespace dao
