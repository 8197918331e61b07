#pragma once

// The database layer: a pool of MariaDB connections, prepared statements with
// bound values, transactions, and rows mapped to described records
// (core/fields.hpp) by exact column name.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <source_location>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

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
};

struct ExecResult {
  std::uint64_t affectedRows = 0;
  std::int64_t insertId = 0;
};

class Connection;
class Pool;

// A transaction on one leased connection: "START TRANSACTION" when begun,
// exactly one "COMMIT" or "ROLLBACK" at the end. Destroying an open one rolls
// it back. The pool must outlive its transactions.
class Tx {
 public:
  Tx();
  Tx(Tx&&) noexcept;
  Tx& operator=(Tx&&) noexcept;
  ~Tx();

  core::Error Exec(std::string_view statement, const Values& values, ExecResult* result = nullptr,
                   std::source_location where = std::source_location::current());

  // First column of the first row as an integer (0 when there is no row).
  core::Error QueryInt(std::string_view statement, const Values& values, std::int64_t& out,
                       std::source_location where = std::source_location::current());

  // INSERT INTO `table` (`col`,...) VALUES (?,...) from the record's columns in
  // field order; the "id" column is left out while it is 0 and receives the
  // insert id afterwards.
  template <core::Described R>
  core::Error Insert(std::string_view table, R& record,
                     std::source_location where = std::source_location::current());

  core::Error Commit(std::source_location where = std::source_location::current());
  core::Error Rollback(std::source_location where = std::source_location::current());

 private:
  friend class Pool;
  struct State;
  // Runs one statement on the transaction's connection.
  core::Error Run(std::string_view statement, const Values& values, const RowHandler* onRow,
                  ExecResult* result, std::source_location where);
  // Ends it with COMMIT or ROLLBACK and gives the connection back.
  core::Error Finish(std::string_view statement, std::source_location where);
  std::unique_ptr<State> state_;
};

class Pool {
 public:
  Pool();
  ~Pool();
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;

  // Keeps the options, opens one connection and pings the server on it; on
  // success it stays in the pool. On failure later operations try again.
  core::Error Open(Options options, std::source_location where = std::source_location::current());

  core::Error Begin(Tx& tx, std::source_location where = std::source_location::current());

  // Every row appended to `out` as a new zero record; a prepared statement
  // when there are values, a plain text query otherwise.
  template <core::Described R>
  core::Error Select(std::string_view statement, const Values& values, std::vector<R>& out,
                     std::source_location where = std::source_location::current());

  // Each row read into the same record, one after another.
  template <core::Described R>
  core::Error SelectInto(std::string_view statement, const Values& values, R& record,
                         std::source_location where = std::source_location::current());

  // Connections the pool has open now, and of those how many are idle.
  std::size_t OpenCount() const;
  std::size_t IdleCount() const;

 private:
  friend class Tx;
  struct Impl;
  // Runs a read on any free connection, each row handed to onRow.
  core::Error Query(std::string_view statement, const Values& values, const RowHandler& onRow,
                    std::source_location where);
  std::unique_ptr<Impl> impl_;
};

}  // namespace sql

#include "sql/templates.hpp"
