#pragma once

// The database layer: a bounded pool of MariaDB connections shared by every
// event loop, prepared statements with bound values, transactions, and rows
// mapped to described records (core/fields.hpp) by exact column name.
//
// Every operation that talks to the server is a coroutine on the caller's
// loop: it waits for the server without blocking the loop. Await it in the
// expression that calls it (its arguments are referenced, not copied).
// sql::RunSync (sql/run.hpp) runs one to completion from plain code.

#include <utility>  // before boost/asio/awaitable.hpp, which needs std::exchange

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <source_location>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/awaitable.hpp"

#include "core/error.hpp"
#include "core/fields.hpp"
#include "core/instant.hpp"
#include "sql/hosts.hpp"
#include "sql/row.hpp"

namespace sql {

// A value bound to a "?" placeholder. An instant is sent as local date-time text.
using Value = std::variant<std::int64_t, std::string, core::Instant>;
using Values = std::vector<Value>;

struct Options {
  std::string host;
  std::int64_t port = 0;  // outside 1..65535: every connection attempt fails
  std::string user;
  std::string password;
  std::string database;
  std::size_t maxIdle = 64;  // idle connections kept for reuse
  // When not empty, the hosts new connections go to, first answering first,
  // in place of host and port.
  std::vector<HostPort> hosts;
  // How long a host that failed is tried only when every other one failed too.
  std::chrono::milliseconds hostRetryAfter{5000};
  // Connections open at once (in use, idle and being opened); 0: no bound.
  std::size_t maxOpen = 100;
  // How long a request waits for a connection when maxOpen are open and none
  // is free, before it fails; 0: it fails at once.
  std::int64_t poolWaitMs = 5000;
  // Seconds for a connection attempt, and for each wait for the server to
  // answer or to take what is sent; 0: no limit.
  std::int64_t connectTimeout = 5;
  std::int64_t readTimeout = 30;
  std::int64_t writeTimeout = 30;
  // Prepared statements each connection keeps for reuse, by SQL text (the
  // least recently used one is closed to make room); 0: each one is closed
  // after its call. The server's max_prepared_stmt_count bounds them all.
  std::size_t statementCache = 32;
};

struct ExecResult {
  std::uint64_t affectedRows = 0;
  std::int64_t insertId = 0;
};

class Connection;
class Pool;

// A transaction on one leased connection: "START TRANSACTION" when begun,
// exactly one "COMMIT" or "ROLLBACK" at the end. Destroying (or assigning
// over) an open one rolls it back: on its connection's loop when that loop is
// the current thread's (the rollback then runs after the destructor, before
// the connection is given back), at once otherwise. The pool must outlive its
// transactions.
class Tx {
 public:
  Tx();
  Tx(Tx&&) noexcept;
  Tx& operator=(Tx&&) noexcept;
  ~Tx();

  core::Awaitable<core::Error> Exec(std::string_view statement, const Values& values, ExecResult* result = nullptr,
                                    std::source_location where = std::source_location::current());

  // First column of the first row as an integer (0 when there is no row).
  core::Awaitable<core::Error> QueryInt(std::string_view statement, const Values& values, std::int64_t& out,
                                        std::source_location where = std::source_location::current());

  // Every row appended to `out` as a new zero record, read on the
  // transaction's connection (so that it sees the transaction's writes and
  // takes the locks a locking read asks for).
  template <core::Described R>
  core::Awaitable<core::Error> Select(std::string_view statement, const Values& values, std::vector<R>& out,
                                      std::source_location where = std::source_location::current());

  // INSERT INTO `table` (`col`,...) VALUES (?,...) from the record's columns in
  // field order; the "id" column is left out while it is 0 and receives the
  // insert id afterwards.
  template <core::Described R>
  core::Awaitable<core::Error> Insert(std::string_view table, R& record,
                                      std::source_location where = std::source_location::current());

  core::Awaitable<core::Error> Commit(std::source_location where = std::source_location::current());
  core::Awaitable<core::Error> Rollback(std::source_location where = std::source_location::current());

 private:
  friend class Pool;
  struct State;
  // Runs one statement on the transaction's connection.
  core::Awaitable<core::Error> Run(std::string_view statement, const Values& values, const RowHandler* onRow,
                                   ExecResult* result, std::source_location where);
  // Ends it with COMMIT or ROLLBACK and gives the connection back.
  core::Awaitable<core::Error> Finish(std::string_view statement, std::source_location where);
  // Rolls back an open transaction that is being dropped.
  void Abandon();
  std::unique_ptr<State> state_;
};

class Pool {
 public:
  Pool();
  // Without Close(), connections still idle are closed without touching the
  // loops they were registered on (those may be gone at process exit).
  ~Pool();
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;

  // Keeps the options, opens one connection and pings the server on it; on
  // success it stays in the pool. On failure later operations try again.
  core::Awaitable<core::Error> Open(Options options, std::source_location where = std::source_location::current());

  core::Awaitable<core::Error> Begin(Tx& tx, std::source_location where = std::source_location::current());

  // Every row appended to `out` as a new zero record; a prepared statement
  // when there are values, a plain text query otherwise.
  template <core::Described R>
  core::Awaitable<core::Error> Select(std::string_view statement, const Values& values, std::vector<R>& out,
                                      std::source_location where = std::source_location::current());

  // Each row read into the same record, one after another.
  template <core::Described R>
  core::Awaitable<core::Error> SelectInto(std::string_view statement, const Values& values, R& record,
                                          std::source_location where = std::source_location::current());

  // Each row read into one record, as a new zero record would read it, and
  // handed to `each` before the next: the rows' text cells need no string
  // of their own each (the record's strings keep their capacity).
  template <core::Described R>
  core::Awaitable<core::Error> SelectEach(std::string_view statement, const Values& values,
                                          std::function<void(const R&)> each,
                                          std::source_location where = std::source_location::current());

  // Closes the idle connections, fails the requests waiting for one, and
  // makes later operations fail until the next Open; connections in use are
  // closed when they come back. Call it after the loops that used the pool
  // have stopped running and before they are destroyed (their sockets are
  // unregistered from them); the destructor is then safe at any time.
  void Close();

  // Connections the pool has open now (being opened included), of those how
  // many are idle, and the requests waiting for one.
  std::size_t OpenCount() const;
  std::size_t IdleCount() const;
  std::size_t WaitingCount() const;

  struct Impl;

 private:
  friend class Tx;
  // Runs a read on any free connection, each row handed to onRow.
  core::Awaitable<core::Error> Query(std::string_view statement, const Values& values, RowHandler onRow,
                                     std::source_location where);
  std::unique_ptr<Impl> impl_;
};

}  // namespace sql

#include "sql/templates.hpp"
#include "sql/run.hpp"
