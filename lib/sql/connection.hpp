#pragma once

// One MariaDB client connection. Not thread-safe: the pool hands it to one
// user at a time.

#include <cstddef>
#include <memory>
#include <string_view>

#include <mysql.h>

#include "core/error.hpp"
#include "sql/sql.hpp"

namespace sql {

class Connection {
 public:
  // TCP connection, login, database selected, utf8mb4. A port outside
  // 1..65535 fails without contacting anything.
  static std::unique_ptr<Connection> Open(const Options& options, core::Error& error);

  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  core::Error Ping();

  // A prepared statement when there are values, a text query otherwise. Rows
  // of a result go to onRow (when given); result receives affected rows and
  // insert id (when given).
  core::Error Run(std::string_view statement, const Values& values, const RowHandler* onRow,
                  ExecResult* result);

  // The connection failed at the client level and must not be reused.
  bool Broken() const { return broken_; }

  // The last failure came from the prepare step: nothing of the statement ran.
  bool FailedInPrepare() const { return failedInPrepare_; }

  // The last failure was on sending or answering a text query, before any
  // row was handed over.
  bool FailedInQuery() const { return failedInQuery_; }

  // The last failure was a cluster node refusing work because it is not part
  // of the primary component: nothing of the statement ran, and the
  // connection is marked broken so that it is not reused.
  bool RefusedByNode() const { return refusedByNode_; }

  // Which of the pool's hosts the connection went to.
  std::size_t Origin() const { return origin_; }
  void SetOrigin(std::size_t origin) { origin_ = origin; }

 private:
  explicit Connection(MYSQL* handle) : handle_(handle) {}

  core::Error Text(std::string_view statement, const RowHandler* onRow, ExecResult* result);
  core::Error Prepared(std::string_view statement, const Values& values, const RowHandler* onRow,
                       ExecResult* result);
  core::Error Failure(unsigned code, const char* state, const char* message);
  core::Error HandleError();
  core::Error StatementError(MYSQL_STMT* stmt);

  MYSQL* handle_;
  bool broken_ = false;
  bool failedInPrepare_ = false;
  bool failedInQuery_ = false;
  bool refusedByNode_ = false;
  std::size_t origin_ = 0;
};

}  // namespace sql
