#pragma once

// One MariaDB client connection, driven through Connector/C's non-blocking
// calls (every *_start/*_cont pair waits through SocketWait). Not
// thread-safe: the pool hands it to one user at a time.

#include <cstdint>
#include <utility>  // before boost/asio/awaitable.hpp, which needs std::exchange

#include <cstddef>
#include <memory>
#include <string_view>

#include <boost/asio/awaitable.hpp>
#include <mysql.h>

#include "core/error.hpp"
#include "sql/socket_wait.hpp"
#include "sql/statement_cache.hpp"
#include "sql/sql.hpp"

namespace sql {

class Connection {
 public:
  // TCP connection, login, database selected, utf8mb4, the options'
  // time-outs. A port outside 1..65535 fails without contacting anything.
  static core::Awaitable<std::unique_ptr<Connection>> Open(const Options& options, core::Error& error);

  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  core::Awaitable<core::Error> Ping();

  // A prepared statement when there are values, a text query otherwise. Rows
  // of a result go to onRow (when given); result receives affected rows and
  // insert id (when given).
  core::Awaitable<core::Error> Run(std::string_view statement, const Values& values, const RowHandler* onRow,
                                   ExecResult* result);

  // The connection failed at the client level and must not be reused.
  bool Broken() const { return broken_; }

  // The last failure came from the prepare step: nothing of the statement ran.
  bool FailedInPrepare() const { return failedInPrepare_; }

  // The last failure was on sending or answering a text query, or on
  // executing a statement kept prepared, before any row was handed over.
  bool FailedInQuery() const { return failedInQuery_; }

  // The last operation gave up waiting for the server (a time-out): what was
  // sent may have run.
  bool TimedOut() const { return timedOut_; }

  // The last failure was a cluster node refusing work because it is not part
  // of the primary component: nothing of the statement ran, and the
  // connection is marked broken so that it is not reused.
  bool RefusedByNode() const { return refusedByNode_; }

  // Which of the pool's hosts the connection went to.
  std::size_t Origin() const { return origin_; }
  void SetOrigin(std::size_t origin) { origin_ = origin; }

  // The statements kept prepared on this connection.
  StatementCache& Statements() { return statements_; }

  // Where the socket is registered (see SocketWait).
  const void* Loop() const { return wait_.Loop(); }
  const boost::asio::any_io_executor* Executor() const { return wait_.Executor(); }
  void AbandonLoop() { wait_.Abandon(); }

 private:
  Connection(MYSQL* handle, std::size_t statementCache) : handle_(handle), statements_(statementCache) {}

  // Calls start(), then cont(ready events) while the library asks to wait.
  template <class Start, class Cont>
  core::Awaitable<void> Drive(Start start, Cont cont);

  core::Awaitable<core::Error> Connect(const Options& options);
  core::Awaitable<core::Error> Text(std::string_view statement, const RowHandler* onRow, ExecResult* result);
  core::Awaitable<core::Error> Prepared(std::string_view statement, const Values& values, const RowHandler* onRow,
                                        ExecResult* result);
  core::Awaitable<core::Error> Kept(std::string_view statement, const Values& values, const RowHandler* onRow,
                                    ExecResult* result);
  core::Awaitable<core::Error> Prepare(MYSQL_STMT*& stmt, std::string_view statement);
  core::Awaitable<void> Close(MYSQL_STMT* stmt);
  core::Awaitable<void> LetGoIfLarge(std::string_view statement, MYSQL_STMT* stmt);
  core::Awaitable<core::Error> Execute(MYSQL_STMT* stmt, const Values& values, const RowHandler* onRow,
                                       ExecResult* result);
  core::Awaitable<core::Error> ReadRows(MYSQL_STMT* stmt, MYSQL_RES* meta, const RowHandler* onRow);
  void Reset();
  core::Error Failure(unsigned code, const char* state, const char* message);
  core::Error HandleError();
  core::Error StatementError(MYSQL_STMT* stmt);

  MYSQL* handle_;
  SocketWait wait_;
  StatementCache statements_;
  unsigned lastCode_ = 0;       // the error number of the last failure
  std::uint64_t rowBytes_ = 0;  // the bytes of the values the last statement read
  bool broken_ = false;
  bool failedInPrepare_ = false;
  bool failedInQuery_ = false;
  bool timedOut_ = false;
  bool refusedByNode_ = false;
  std::size_t origin_ = 0;
};

}  // namespace sql
