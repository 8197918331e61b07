#include "sql/connection.hpp"

#include <mutex>
#include <string>
#include <vector>

#include <errmsg.h>
#include <fmt/format.h>
#include <mysqld_error.h>

#include "sql/result.hpp"

namespace sql {

namespace {

void InitLibrary() {
  static std::once_flag once;
  std::call_once(once, [] { mysql_library_init(0, nullptr, nullptr); });
}

// Client-side failures and the server ending the session: the connection is
// unusable afterwards.
bool IsBrokenCode(unsigned code) {
  return (code >= CR_MIN_ERROR && code <= CR_MAX_ERROR) || code == ER_CONNECTION_KILLED ||
         code == ER_SERVER_SHUTDOWN;
}

// Galera's "WSREP has not yet prepared node for application use".
constexpr unsigned kNodeNotReady = ER_UNKNOWN_COM_ERROR;

}  // namespace

std::unique_ptr<Connection> Connection::Open(const Options& options, core::Error& error) {
  if (options.port < 1 || options.port > 65535) {
    error = core::Error(fmt::format("sql: port {} is out of range 1..65535", options.port));
    return nullptr;
  }
  InitLibrary();
  MYSQL* handle = mysql_init(nullptr);
  if (handle == nullptr) {
    error = core::Error("sql: out of memory for a connection");
    return nullptr;
  }
  const unsigned protocol = MYSQL_PROTOCOL_TCP;
  const my_bool reconnect = 0;
  mysql_optionsv(handle, MYSQL_OPT_PROTOCOL, &protocol);
  mysql_optionsv(handle, MYSQL_OPT_RECONNECT, &reconnect);
  mysql_optionsv(handle, MYSQL_SET_CHARSET_NAME, "utf8mb4");
  if (mysql_real_connect(handle, options.host.c_str(), options.user.c_str(), options.password.c_str(),
                         options.database.empty() ? nullptr : options.database.c_str(),
                         static_cast<unsigned>(options.port), nullptr, 0) == nullptr) {
    error = core::Error(
        fmt::format("Error {} ({}): {}", mysql_errno(handle), mysql_sqlstate(handle), mysql_error(handle)));
    mysql_close(handle);
    return nullptr;
  }
  return std::unique_ptr<Connection>(new Connection(handle));
}

Connection::~Connection() { mysql_close(handle_); }

core::Error Connection::Failure(unsigned code, const char* state, const char* message) {
  if (IsBrokenCode(code)) broken_ = true;
  if (code == kNodeNotReady) broken_ = refusedByNode_ = true;
  return core::Error(fmt::format("Error {} ({}): {}", code, state, message));
}

core::Error Connection::HandleError() {
  return Failure(mysql_errno(handle_), mysql_sqlstate(handle_), mysql_error(handle_));
}

core::Error Connection::StatementError(MYSQL_STMT* stmt) {
  return Failure(mysql_stmt_errno(stmt), mysql_stmt_sqlstate(stmt), mysql_stmt_error(stmt));
}

core::Error Connection::Ping() {
  failedInPrepare_ = failedInQuery_ = refusedByNode_ = false;
  if (mysql_ping(handle_) != 0) return HandleError();
  return {};
}

core::Error Connection::Run(std::string_view statement, const Values& values, const RowHandler* onRow,
                            ExecResult* result) {
  failedInPrepare_ = failedInQuery_ = refusedByNode_ = false;
  if (values.empty()) return Text(statement, onRow, result);
  return Prepared(statement, values, onRow, result);
}

core::Error Connection::Text(std::string_view statement, const RowHandler* onRow, ExecResult* result) {
  if (mysql_real_query(handle_, statement.data(), statement.size()) != 0) {
    failedInQuery_ = true;
    return HandleError();
  }
  if (mysql_field_count(handle_) == 0) {
    if (result != nullptr) {
      result->affectedRows = mysql_affected_rows(handle_);
      result->insertId = static_cast<std::int64_t>(mysql_insert_id(handle_));
    }
    return {};
  }
  MYSQL_RES* rows = mysql_store_result(handle_);
  if (rows == nullptr) return HandleError();
  core::Error error = ReadTextRows(rows, onRow);
  mysql_free_result(rows);
  return error;
}

core::Error Connection::Prepared(std::string_view statement, const Values& values, const RowHandler* onRow,
                                 ExecResult* result) {
  MYSQL_STMT* stmt = mysql_stmt_init(handle_);
  if (stmt == nullptr) return HandleError();
  core::Error error;
  if (mysql_stmt_prepare(stmt, statement.data(), statement.size()) != 0) {
    failedInPrepare_ = true;
    error = StatementError(stmt);
  } else {
    error = ExecutePrepared(stmt, values, onRow, result, [&] { return StatementError(stmt); });
  }
  mysql_stmt_close(stmt);
  return error;
}

}  // namespace sql
