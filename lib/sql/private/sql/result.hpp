#pragma once

// Reading result rows of both protocols into cells, and the buffers of a
// prepared statement's values. Everything here works on data the library
// already holds: no call in it talks to the server.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <mysql.h>

#include "core/error.hpp"
#include "sql/sql.hpp"

namespace sql {

// A stored result is read at most this many rows at a time: between two
// turns the reading coroutine lets its loop run its other work, so that a
// long result does not hold up the loop's other connections.
inline constexpr std::size_t kRowsPerTurn = 2048;

// Hands up to `most` rows of a stored text result to onRow (when given),
// keeping in `first` the first error onRow reported. True while rows are left.
bool ReadTextRows(MYSQL_RES* rows, const RowHandler* onRow, std::size_t most, core::Error& first);

// The same for a prepared statement's stored result, adding the bytes of its
// values to `bytesRead`; `more` tells whether rows are left. A failed fetch
// ends the reading and is returned, built by statementError.
core::Error ReadStoredRows(MYSQL_STMT* stmt, MYSQL_RES* meta, const RowHandler* onRow,
                           const std::function<core::Error()>& statementError, std::uint64_t& bytesRead,
                           std::size_t most, bool& more, core::Error& first);

// Parameter buffers for one execution; the texts outlive the execute call.
struct Parameters {
  std::vector<MYSQL_BIND> binds;
  std::vector<std::string> texts;

  explicit Parameters(const Values& values);

 private:
  void Bind(const Value& value, MYSQL_BIND& bind);
};

}  // namespace sql
