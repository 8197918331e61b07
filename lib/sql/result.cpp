/*
 * Moves rows of either protocol into cells and lays out the memory from which the library reads
 * bound values. Each reader sets up the cells once per call, refills them for every row and passes
 * them to Deliver. Text rows come straight from the library's memory; prepared rows go through
 * Columns, whose buffers grow when a value does not fit. The position in the result stays with the
 * library's handle, so the next call continues there.
 */
#include "sql/result.hpp"

#include <string>
#include <vector>

#include <fmt/format.h>

#include "core/instant.hpp"

namespace sql {

namespace {

bool IsTemporal(enum_field_types type) {
  switch (type) {
    case MYSQL_TYPE_DATE:
    case MYSQL_TYPE_NEWDATE:
    case MYSQL_TYPE_DATETIME:
    case MYSQL_TYPE_DATETIME2:
    case MYSQL_TYPE_TIMESTAMP:
    case MYSQL_TYPE_TIMESTAMP2:
      return true;
    default:
      return false;
  }
}

std::vector<Cell> EmptyCells(MYSQL_RES* meta) {
  const unsigned count = mysql_num_fields(meta);
  const MYSQL_FIELD* fields = mysql_fetch_fields(meta);
  std::vector<Cell> cells(count);
  for (unsigned i = 0; i < count; ++i) {
    cells[i].column = std::string_view(fields[i].name, fields[i].name_length);
    cells[i].temporal = IsTemporal(fields[i].type);
  }
  return cells;
}

// An error does not stop the reading: later rows still go to onRow, and only the earliest error is
// kept.
void Deliver(const RowHandler* onRow, const std::vector<Cell>& cells, core::Error& first) {
  if (onRow == nullptr) return;
  core::Error error = (*onRow)(Row(cells));
  if (error && !first) first = error;
}

// Result buffers: every column fetched as text.
struct Columns {
  static constexpr std::size_t kInitialSize = 256;

  std::vector<MYSQL_BIND> binds;
  std::vector<std::string> buffers;
  std::vector<unsigned long> lengths;
  std::vector<my_bool> nulls;

  explicit Columns(std::size_t count)
      : binds(count), buffers(count, std::string(kInitialSize, '\0')), lengths(count), nulls(count) {
    for (std::size_t i = 0; i < count; ++i) Point(i);
  }

  // Must run again after buffers[i] is resized, since resizing can move the data and changes the
  // room the library may use.
  void Point(std::size_t i) {
    binds[i].buffer_type = MYSQL_TYPE_STRING;
    binds[i].buffer = buffers[i].data();
    binds[i].buffer_length = buffers[i].size();
    binds[i].length = &lengths[i];
    binds[i].is_null = &nulls[i];
  }

  // Fetches again, into a buffer large enough, each column that did not fit.
  bool Complete(MYSQL_STMT* stmt) {
    bool grown = false;
    for (std::size_t i = 0; i < binds.size(); ++i) {
      // After a truncated fetch lengths[i] holds the full size: 300 against a buffer of 256 grows
      // it to 300 and fetches that column again from offset 0.
      if (nulls[i] || lengths[i] <= buffers[i].size()) continue;
      buffers[i].resize(lengths[i]);
      Point(i);
      if (mysql_stmt_fetch_column(stmt, &binds[i], static_cast<unsigned>(i), 0) != 0) return false;
      grown = true;
    }
    // The statement keeps its own copy of the binds, so without binding again the next fetch would
    // write through the old pointer.
    return !grown || mysql_stmt_bind_result(stmt, binds.data()) == 0;
  }

  void Fill(std::vector<Cell>& cells) const {
    for (std::size_t i = 0; i < cells.size(); ++i) {
      cells[i].null = nulls[i] != 0;
      cells[i].text = cells[i].null ? std::string_view{} : std::string_view(buffers[i].data(), lengths[i]);
    }
  }
};

}  // namespace

bool ReadTextRows(MYSQL_RES* rows, const RowHandler* onRow, std::size_t most, core::Error& first) {
  std::vector<Cell> cells = EmptyCells(rows);
  for (std::size_t read = 0; read < most; ++read) {
    MYSQL_ROW row = mysql_fetch_row(rows);
    if (row == nullptr) return false;
    const unsigned long* lengths = mysql_fetch_lengths(rows);
    for (std::size_t i = 0; i < cells.size(); ++i) {
      cells[i].null = row[i] == nullptr;
      cells[i].text = cells[i].null ? std::string_view{} : std::string_view(row[i], lengths[i]);
    }
    Deliver(onRow, cells, first);
  }
  // Rows may have run out exactly here: with 2048 rows and a limit of 2048 this call returns true,
  // and the next returns false.
  return true;
}

core::Error ReadStoredRows(MYSQL_STMT* stmt, MYSQL_RES* meta, const RowHandler* onRow,
                           const std::function<core::Error()>& statementError, std::uint64_t& bytesRead,
                           std::size_t most, bool& more, core::Error& first) {
  more = false;
  std::vector<Cell> cells = EmptyCells(meta);
  Columns columns(cells.size());
  // Bound anew on each call, as the previous turn's buffers ended with it.
  if (mysql_stmt_bind_result(stmt, columns.binds.data()) != 0) return statementError();
  for (std::size_t read = 0; read < most; ++read) {
    const int rc = mysql_stmt_fetch(stmt);
    if (rc == MYSQL_NO_DATA) return core::Error();
    if (rc == 1 || (rc == MYSQL_DATA_TRUNCATED && !columns.Complete(stmt))) {
      return statementError();
    }
    columns.Fill(cells);
    for (const Cell& cell : cells) bytesRead += cell.text.size();
    Deliver(onRow, cells, first);
  }
  more = true;
  return core::Error();
}

Parameters::Parameters(const Values& values) : binds(values.size()) {
  // The binds point into these strings, so the vector must not reallocate: a short text can live
  // inside its string object and would move with it.
  texts.reserve(values.size());
  for (std::size_t i = 0; i < values.size(); ++i) Bind(values[i], binds[i]);
}

void Parameters::Bind(const Value& value, MYSQL_BIND& bind) {
  // Numbers and strings are not copied: the bind points into the caller's values, which must stay
  // unchanged until the statement has executed.
  if (const auto* number = std::get_if<std::int64_t>(&value)) {
    bind.buffer_type = MYSQL_TYPE_LONGLONG;
    bind.buffer = const_cast<std::int64_t*>(number);
    return;
  }
  const std::string* text = std::get_if<std::string>(&value);
  if (text == nullptr) text = &texts.emplace_back(core::FormatSqlLocal(std::get<core::Instant>(value)));
  bind.buffer_type = MYSQL_TYPE_STRING;
  bind.buffer = const_cast<char*>(text->data());
  bind.buffer_length = text->size();
}

}  // namespace sql
