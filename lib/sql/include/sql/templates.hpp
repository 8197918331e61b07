/*
 * Runs statements whose rows land in described records, and builds inserts from them. The read
 * members wrap a row callback around MapRow and hand it to Query or Run, which call it once per
 * row. Insert goes the other way, collecting the record's columns into a statement for Exec.
 * Callbacks hold references, so the output must live until the call has been awaited.
 */
#pragma once

// Template members of the pool and the transaction; included by sql.hpp.

#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "sql/row.hpp"

namespace sql {

namespace detail {

// INSERT INTO `table` (`a`,`b`) VALUES (?,?)
std::string InsertStatement(std::string_view table, const std::vector<std::string_view>& columns);

}  // namespace detail

template <core::Described R>
core::Awaitable<core::Error> Pool::Select(std::string_view statement, const Values& values, std::vector<R>& out,
                                          std::source_location where) {
  // The record is appended before its cells are converted, so a row with a conversion error still
  // leaves an entry in out.
  return Query(
      statement, values, [&out](Row row) { return MapRow(row, out.emplace_back()); }, where);
}

template <core::Described R>
core::Awaitable<core::Error> Pool::SelectInto(std::string_view statement, const Values& values, R& record,
                                              std::source_location where) {
  // Nothing is cleared between rows: a NULL cell keeps whatever the caller or an earlier row put
  // there.
  return Query(
      statement, values, [&record](Row row) { return MapRow(row, record); }, where);
}

template <core::Described R>
core::Awaitable<core::Error> Pool::SelectEach(std::string_view statement, const Values& values,
                                              std::function<void(const R&)> each, std::source_location where) {
  R record{};
  // Awaited here rather than returned, because record and each live in this coroutine's frame and
  // the callback refers to both.
  co_return co_await Query(
      statement, values,
      [&record, &each](Row row) {
        // MapRow skips NULL cells, so without this the previous row's value would show through.
        ClearColumns(record);
        core::Error error = MapRow(row, record);
        each(record);
        return error;
      },
      where);
}

template <core::Described R>
core::Awaitable<core::Error> Tx::Select(std::string_view statement, const Values& values, std::vector<R>& out,
                                        std::source_location where) {
  const RowHandler onRow = [&out](Row row) { return MapRow(row, out.emplace_back()); };
  co_return co_await Run(statement, values, &onRow, nullptr, where);
}

template <core::Described R>
core::Awaitable<core::Error> Tx::Insert(std::string_view table, R& record, std::source_location where) {
  std::vector<std::string_view> columns;
  Values values;
  std::int64_t* id = nullptr;  // set when the server is to assign the id
  ForEachColumn(record, [&](std::string_view column, auto& member) {
    if constexpr (std::is_same_v<std::remove_cvref_t<decltype(member)>, std::int64_t>) {
      // With id 0 and a name, only `name` is listed and the new id is written back; with id 7,
      // `id` is sent like the others.
      if (column == "id" && member == 0) {
        id = &member;
        return;
      }
    }
    columns.push_back(column);
    values.emplace_back(member);
  });
  ExecResult result;
  const std::string statement = detail::InsertStatement(table, columns);
  core::Error error = co_await Exec(statement, values, &result, where);
  if (!error && id != nullptr) *id = result.insertId;
  co_return error;
}

}  // namespace sql
