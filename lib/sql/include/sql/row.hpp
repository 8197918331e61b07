#pragma once

// One result row as the connection hands it over, and how its cells are
// turned into record members.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "core/error.hpp"
#include "core/fields.hpp"
#include "core/instant.hpp"

namespace sql {

// A column value in its text form. Date-time columns (DATE, DATETIME,
// TIMESTAMP) are marked, since only they convert into instants.
struct Cell {
  std::string_view column;
  std::string_view text;
  bool null = false;
  bool temporal = false;
};

using Row = std::span<const Cell>;

// Called once per result row; an error is remembered and reading goes on.
using RowHandler = std::function<core::Error(Row)>;

// Conversions of a non-NULL cell into a member.
core::Error Convert(const Cell& cell, std::int64_t& out);
core::Error Convert(const Cell& cell, std::string& out);
core::Error Convert(const Cell& cell, core::Instant& out);

namespace detail {

template <class T>
concept Mappable =
    std::is_same_v<T, std::int64_t> || std::is_same_v<T, std::string> || std::is_same_v<T, core::Instant>;

}  // namespace detail

// Calls fn(column, member) for every member of `record` that is a table
// column, in field order; embedded records contribute their own columns.
template <core::Described R, class Fn>
void ForEachColumn(R& record, Fn&& fn) {
  core::ForEachField<std::remove_const_t<R>>([&](const auto& entry) {
    using Entry = std::decay_t<decltype(entry)>;
    if constexpr (core::IsInlineEntry<Entry>::value) {
      ForEachColumn(record.*(entry.member), fn);
    } else {
      using Member = std::remove_cvref_t<decltype(record.*(entry.member))>;
      if constexpr (detail::Mappable<Member>) {
        if (!entry.column.empty()) fn(entry.column, record.*(entry.member));
      }
    }
  });
}

// Gives every member of `record` that is a table column its zero value, as
// a new record has it; strings keep their capacity.
template <core::Described R>
void ClearColumns(R& record) {
  ForEachColumn(record, [](std::string_view, auto& member) {
    using Member = std::remove_cvref_t<decltype(member)>;
    if constexpr (std::is_same_v<Member, std::string>) {
      member.clear();
    } else {
      member = Member{};
    }
  });
}

// Fills `record` from `row` by exact column name. Columns without a member
// are ignored, NULL leaves the member as it is. Returns the first conversion
// error; the other cells are still read.
template <core::Described R>
core::Error MapRow(Row row, R& record) {
  core::Error first;
  for (const Cell& cell : row) {
    bool done = false;
    ForEachColumn(record, [&](std::string_view column, auto& member) {
      if (done || column != cell.column) return;
      done = true;
      if (cell.null) return;
      core::Error error = Convert(cell, member);
      if (error && !first) first = error;
    });
  }
  return first;
}

}  // namespace sql
