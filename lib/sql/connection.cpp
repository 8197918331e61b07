/*
 * Runs MariaDB statements in coroutines through the client library's non-blocking calls. Such a
 * call is a start and a cont function, and Drive loops over the pair, waiting on the connection in
 * between. Run sends a statement without values as text and one with values as a prepared
 * statement, which is kept for reuse when the cache is enabled. A result is stored in memory as a
 * whole before its rows are handed over in turns. Ping and Run first reset the flags that describe
 * the last failure; broken_ is not among them and stays set.
 */
#include "sql/connection.hpp"

#include <mutex>
#include <string>
#include <vector>

#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <errmsg.h>
#include <fmt/format.h>
#include <mysqld_error.h>

#include "sql/result.hpp"

namespace sql {

namespace {

// mysql_init would initialise the library by itself, but not safely from several threads at once.
// Here the first caller does it and the others wait until it is done.
void InitLibrary() {
  static std::once_flag once;
  std::call_once(once, [] { mysql_library_init(0, nullptr, nullptr); });
}

// Client-side failures and the server ending the session: the connection is
// unusable afterwards.
bool IsBrokenCode(unsigned code) {
  // A syntax error (1064), for one, is an answer from a live session and matches none of these, so
  // the connection stays in use.
  return (code >= CR_MIN_ERROR && code <= CR_MAX_ERROR) || code == ER_CONNECTION_KILLED || code == ER_SERVER_SHUTDOWN;
}

// Galera's "WSREP has not yet prepared node for application use".
constexpr unsigned kNodeNotReady = ER_UNKNOWN_COM_ERROR;

namespace asio = boost::asio;

// Resumes the coroutine through its loop's queue: the loop runs the work
// that is ready before the coroutine goes on.
core::Awaitable<void> LetTheLoopRun() { co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable); }

// Zero or less leaves the library's default in place. Larger values are capped at a day before the
// cast, so 100000 becomes 86400; uncapped, 4294967297 would wrap to 1.
void SetTimeout(MYSQL* handle, mysql_option option, std::int64_t seconds) {
  if (seconds <= 0) return;
  const unsigned value = seconds > 86400 ? 86400u : static_cast<unsigned>(seconds);
  mysql_optionsv(handle, option, &value);
}

}  // namespace

// Takes one non-blocking call to its end. The status from start or cont is the set of events the
// library waits for, and 0 means it has finished. The call's own result lands in a variable that
// both functions capture by reference, so the caller has to keep it alive until Drive returns.
template <class Start, class Cont>
core::Awaitable<void> Connection::Drive(Start start, Cont cont) {
  int status = start();
  while (status != 0) {
    const int ready = co_await wait_.Wait(handle_, status);
    // The timeout is only noted here. cont still gets it, and the library then ends the call with
    // an error of its own.
    if (ready == MYSQL_WAIT_TIMEOUT) timedOut_ = true;
    status = cont(ready);
  }
  wait_.Follow(handle_);
}

core::Awaitable<std::unique_ptr<Connection>> Connection::Open(const Options& options, core::Error& error) {
  if (options.port < 1 || options.port > 65535) {
    error = core::Error(fmt::format("sql: port {} is out of range 1..65535", options.port));
    co_return nullptr;
  }
  InitLibrary();
  MYSQL* handle = mysql_init(nullptr);
  if (handle == nullptr) {
    error = core::Error("sql: out of memory for a connection");
    co_return nullptr;
  }
  // The connection owns the handle from here on, so a failed login frees it through the
  // destructor.
  std::unique_ptr<Connection> connection(new Connection(handle, options.statementCache));
  error = co_await connection->Connect(options);
  if (error) co_return nullptr;
  co_return connection;
}

core::Awaitable<core::Error> Connection::Connect(const Options& options) {
  const unsigned protocol = MYSQL_PROTOCOL_TCP;
  // A silent reconnect would start a new session, in which the kept statements are unknown and
  // session settings are lost.
  const my_bool reconnect = 0;
  mysql_optionsv(handle_, MYSQL_OPT_PROTOCOL, &protocol);
  mysql_optionsv(handle_, MYSQL_OPT_RECONNECT, &reconnect);
  mysql_optionsv(handle_, MYSQL_SET_CHARSET_NAME, "utf8mb4");
  SetTimeout(handle_, MYSQL_OPT_CONNECT_TIMEOUT, options.connectTimeout);
  SetTimeout(handle_, MYSQL_OPT_READ_TIMEOUT, options.readTimeout);
  SetTimeout(handle_, MYSQL_OPT_WRITE_TIMEOUT, options.writeTimeout);
  // Has to be set before the first start call: it gives the handle the separate stack on which the
  // library suspends its work.
  if (mysql_options(handle_, MYSQL_OPT_NONBLOCK, nullptr) != 0) {
    co_return core::Error("sql: out of memory for a connection");
  }
  MYSQL* connected = nullptr;
  const char* database = options.database.empty() ? nullptr : options.database.c_str();
  co_await Drive(
      [&] {
        return mysql_real_connect_start(&connected, handle_, options.host.c_str(), options.user.c_str(),
                                        options.password.c_str(), database, static_cast<unsigned>(options.port),
                                        nullptr, 0);
      },
      [&](int ready) { return mysql_real_connect_cont(&connected, handle_, ready); });
  // No failure flags are set here, since Open discards a connection that could not log in.
  if (connected == nullptr) {
    co_return core::Error(
        fmt::format("Error {} ({}): {}", mysql_errno(handle_), mysql_sqlstate(handle_), mysql_error(handle_)));
  }
  co_return core::Error();
}

// COM_QUIT is a few bytes: the socket takes it without waiting. The server
// drops the connection's statements with it; closing the handle first
// detaches the kept ones from it, so closing them afterwards only frees them.
Connection::~Connection() {
  mysql_close(handle_);
  for (MYSQL_STMT* stmt : statements_.TakeAll()) mysql_stmt_close(stmt);
}

core::Error Connection::Failure(unsigned code, const char* state, const char* message) {
  lastCode_ = code;
  if (IsBrokenCode(code)) broken_ = true;
  // The session may still answer, but its node does not serve statements, so the connection counts
  // as broken although the code is not in IsBrokenCode.
  if (code == kNodeNotReady) broken_ = refusedByNode_ = true;
  return core::Error(fmt::format("Error {} ({}): {}", code, state, message));
}

core::Error Connection::HandleError() {
  return Failure(mysql_errno(handle_), mysql_sqlstate(handle_), mysql_error(handle_));
}

core::Error Connection::StatementError(MYSQL_STMT* stmt) {
  return Failure(mysql_stmt_errno(stmt), mysql_stmt_sqlstate(stmt), mysql_stmt_error(stmt));
}

void Connection::Reset() {
  failedInPrepare_ = failedInQuery_ = timedOut_ = refusedByNode_ = false;
  lastCode_ = 0;
}

core::Awaitable<core::Error> Connection::Ping() {
  Reset();
  co_await wait_.Attach(handle_);
  int rc = 0;
  co_await Drive([&] { return mysql_ping_start(&rc, handle_); },
                 [&](int ready) { return mysql_ping_cont(&rc, handle_, ready); });
  if (rc != 0) co_return HandleError();
  co_return core::Error();
}

// The statement, the values, onRow and result come in as a view, a reference and pointers and are
// used after suspensions, so the caller keeps them alive until the call returns.
core::Awaitable<core::Error> Connection::Run(std::string_view statement, const Values& values, const RowHandler* onRow,
                                             ExecResult* result) {
  Reset();
  co_await wait_.Attach(handle_);
  if (values.empty()) co_return co_await Text(statement, onRow, result);
  co_return co_await Prepared(statement, values, onRow, result);
}

core::Awaitable<core::Error> Connection::Text(std::string_view statement, const RowHandler* onRow, ExecResult* result) {
  int rc = 0;
  co_await Drive([&] { return mysql_real_query_start(&rc, handle_, statement.data(), statement.size()); },
                 [&](int ready) { return mysql_real_query_cont(&rc, handle_, ready); });
  if (rc != 0) {
    failedInQuery_ = true;
    co_return HandleError();
  }
  // No columns means a statement without a result set, such as an UPDATE. A SELECT that finds
  // nothing still has columns and goes on below.
  if (mysql_field_count(handle_) == 0) {
    if (result != nullptr) {
      result->affectedRows = mysql_affected_rows(handle_);
      result->insertId = static_cast<std::int64_t>(mysql_insert_id(handle_));
    }
    co_return core::Error();
  }
  MYSQL_RES* rows = nullptr;
  co_await Drive([&] { return mysql_store_result_start(&rows, handle_); },
                 [&](int ready) { return mysql_store_result_cont(&rows, handle_, ready); });
  // Columns were announced, so null is a failure here. failedInQuery_ stays false, because the
  // server had already answered the query.
  if (rows == nullptr) co_return HandleError();
  // The rows are in memory, so reading them never waits by itself. Without a pause between turns,
  // a large result would hold up everything else on the loop.
  core::Error first;
  while (ReadTextRows(rows, onRow, kRowsPerTurn, first)) co_await LetTheLoopRun();
  mysql_free_result(rows);  // a stored result: nothing left to read
  co_return first;
}

core::Awaitable<core::Error> Connection::Prepared(std::string_view statement, const Values& values,
                                                  const RowHandler* onRow, ExecResult* result) {
  if (statements_.Enabled()) co_return co_await Kept(statement, values, onRow, result);
  MYSQL_STMT* stmt = nullptr;
  core::Error error = co_await Prepare(stmt, statement);
  if (!error) error = co_await Execute(stmt, values, onRow, result);
  if (stmt != nullptr) co_await Close(stmt);
  co_return error;
}

// A statement the server no longer knows (the session behind the socket was
// replaced, as by a proxy's failover) is prepared again, once.
core::Awaitable<core::Error> Connection::Kept(std::string_view statement, const Values& values, const RowHandler* onRow,
                                              ExecResult* result) {
  if (MYSQL_STMT* kept = statements_.Find(statement)) {
    core::Error error = co_await Execute(kept, values, onRow, result);
    // Only an unknown statement may be run again, since nothing of it ran. A wrong number of
    // values sets no code, so lastCode_ is still 0 from Reset and that error is returned as well.
    if (!error || lastCode_ != ER_UNKNOWN_STMT_HANDLER) {
      // Like a text query: a kept statement's first round trip is its execute.
      if (error && broken_) failedInQuery_ = true;
      co_await LetGoIfLarge(statement, kept);
      co_return error;
    }
    // Dropped from the cache before it is closed, so that neither a later Find nor the destructor
    // meets a freed statement.
    statements_.Forget(statement);
    co_await Close(kept);
    // Clears what the failed execute left behind, so that the flags describe the second attempt
    // alone.
    Reset();
  }
  MYSQL_STMT* stmt = nullptr;
  if (core::Error error = co_await Prepare(stmt, statement)) {
    if (stmt != nullptr) co_await Close(stmt);
    co_return error;
  }
  if (MYSQL_STMT* out = statements_.Keep(statement, stmt)) co_await Close(out);
  // failedInQuery_ is not set for this execute: the prepare has already made a round trip on this
  // connection.
  core::Error error = co_await Execute(stmt, values, onRow, result);
  co_await LetGoIfLarge(statement, stmt);
  co_return error;
}

// A statement kept after storing a large result keeps that memory (the
// client library holds on to it past freeing the result): a connection of
// the pool would hold its largest result for as long as it lives. Such a
// statement is closed instead, and prepared again when next used.
core::Awaitable<void> Connection::LetGoIfLarge(std::string_view statement, MYSQL_STMT* stmt) {
  constexpr std::uint64_t kLargeResult = 1u << 20;
  // Execute starts the count at 0, so a statement without rows is kept. A result of 1048575 bytes
  // is kept too, and one of 1048576 is let go. On a broken connection the statement is left for
  // the destructor to free.
  if (rowBytes_ < kLargeResult || broken_) co_return;
  statements_.Forget(statement);
  co_await Close(stmt);
}

// When the server rejects the text, stmt stays set, because the message is read from it, and the
// caller has to close it. It is null only when the init fails.
core::Awaitable<core::Error> Connection::Prepare(MYSQL_STMT*& stmt, std::string_view statement) {
  stmt = mysql_stmt_init(handle_);
  if (stmt == nullptr) co_return HandleError();
  int rc = 0;
  co_await Drive([&] { return mysql_stmt_prepare_start(&rc, stmt, statement.data(), statement.size()); },
                 [&](int ready) { return mysql_stmt_prepare_cont(&rc, stmt, ready); });
  if (rc != 0) {
    failedInPrepare_ = true;
    co_return StatementError(stmt);
  }
  co_return core::Error();
}

core::Awaitable<void> Connection::Close(MYSQL_STMT* stmt) {
  // The result of the close is dropped, so it does not replace the error a caller is about to
  // return.
  my_bool failed = 0;
  co_await Drive([&] { return mysql_stmt_close_start(&failed, stmt); },
                 [&](int ready) { return mysql_stmt_close_cont(&failed, stmt, ready); });
}

core::Awaitable<core::Error> Connection::Execute(MYSQL_STMT* stmt, const Values& values, const RowHandler* onRow,
                                                 ExecResult* result) {
  rowBytes_ = 0;
  const unsigned long expected = mysql_stmt_param_count(stmt);
  // The library binds one entry per placeholder and cannot see how long the array is: with 3
  // placeholders and 2 values it would read past the end.
  if (expected != values.size()) {
    co_return core::Error(fmt::format("sql: statement expects {} values, got {}", expected, values.size()));
  }
  // Lives until the execute is over, because the library reads the bound buffers when it sends the
  // statement, not when they are bound.
  Parameters parameters(values);
  if (mysql_stmt_bind_param(stmt, parameters.binds.data()) != 0) co_return StatementError(stmt);
  int rc = 0;
  co_await Drive([&] { return mysql_stmt_execute_start(&rc, stmt); },
                 [&](int ready) { return mysql_stmt_execute_cont(&rc, stmt, ready); });
  if (rc != 0) co_return StatementError(stmt);
  MYSQL_RES* meta = mysql_stmt_result_metadata(stmt);
  if (meta == nullptr) {
    // Metadata is null for a statement without a result set but also when fetching it fails; the
    // column count tells the two apart.
    if (mysql_stmt_field_count(stmt) != 0) co_return StatementError(stmt);
    if (result != nullptr) {
      result->affectedRows = mysql_stmt_affected_rows(stmt);
      result->insertId = static_cast<std::int64_t>(mysql_stmt_insert_id(stmt));
    }
    co_return core::Error();
  }
  core::Error error = co_await ReadRows(stmt, meta, onRow);
  mysql_free_result(meta);
  co_return error;
}

// Stores the whole result, then reads it from memory.
core::Awaitable<core::Error> Connection::ReadRows(MYSQL_STMT* stmt, MYSQL_RES* meta, const RowHandler* onRow) {
  int rc = 0;
  co_await Drive([&] { return mysql_stmt_store_result_start(&rc, stmt); },
                 [&](int ready) { return mysql_stmt_store_result_cont(&rc, stmt, ready); });
  if (rc != 0) co_return StatementError(stmt);
  core::Error first;
  core::Error error;
  // An error ends the loop at once. What is put in first does not stop the reading and is returned
  // only when no error came.
  for (bool more = true; more && !error;) {
    error = ReadStoredRows(
        stmt, meta, onRow, [&] { return StatementError(stmt); }, rowBytes_, kRowsPerTurn, more, first);
    if (more && !error) co_await LetTheLoopRun();
  }
  if (!error) error = first;
  // Reached after a reading error too, so a kept statement does not carry this result into its
  // next execute.
  my_bool failed = 0;
  co_await Drive([&] { return mysql_stmt_free_result_start(&failed, stmt); },
                 [&](int ready) { return mysql_stmt_free_result_cont(&failed, stmt, ready); });
  co_return error;
}

}  // namespace sql
