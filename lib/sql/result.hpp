#pragma once

// Reading result rows of both protocols into cells, and running a prepared
// statement with its values bound.

#include <functional>

#include <mysql.h>

#include "core/error.hpp"
#include "sql/sql.hpp"

namespace sql {

// Hands every row of a stored text result to onRow (when given). Returns the
// first error onRow reported.
core::Error ReadTextRows(MYSQL_RES* rows, const RowHandler* onRow);

// Binds values, executes, and reads the rows or the write's outcome.
// statementError builds the error of the statement's last failure.
core::Error ExecutePrepared(MYSQL_STMT* stmt, const Values& values, const RowHandler* onRow,
                            ExecResult* result, const std::function<core::Error()>& statementError);

}  // namespace sql
