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

// Hands every row of a stored text result to onRow (when given). Returns the
// first error onRow reported.
core::Error ReadTextRows(MYSQL_RES* rows, const RowHandler* onRow);

// Hands every row of a prepared statement's stored result to onRow (when
// given), adding the bytes of its values to `bytesRead`. statementError
// builds the error of the statement's last failure.
core::Error ReadStoredRows(MYSQL_STMT* stmt, MYSQL_RES* meta, const RowHandler* onRow,
                           const std::function<core::Error()>& statementError, std::uint64_t& bytesRead);

// Parameter buffers for one execution; the texts outlive the execute call.
struct Parameters {
  std::vector<MYSQL_BIND> binds;
  std::vector<std::string> texts;

  explicit Parameters(const Values& values);

 private:
  void Bind(const Value& value, MYSQL_BIND& bind);
};

}  // namespace sql
