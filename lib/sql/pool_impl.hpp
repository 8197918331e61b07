#pragma once

// The pool's shared state. Its mutex guards the idle list, the count of open
// connections and the options; it is never held across network I/O.

#include <memory>
#include <mutex>
#include <vector>

#include "sql/connection.hpp"
#include "sql/sql.hpp"

namespace sql {

struct Lease {
  std::unique_ptr<Connection> connection;
  bool fromIdle = false;  // reused: the server may have closed it meanwhile
};

struct Pool::Impl {
  mutable std::mutex mutex;
  Options options;
  // The hosts of `options`; replaced, never changed, when the pool is opened.
  std::shared_ptr<HostChooser> hosts;
  std::vector<std::unique_ptr<Connection>> idle;  // most recently used last
  std::size_t open = 0;

  // The most recently released idle connection, or a new one.
  core::Error Acquire(Lease& lease);
  // A connection opened now, never an idle one, on the first host that
  // answers in the chooser's order.
  core::Error OpenNew(Lease& lease);
  // A broken connection's host is failed for the chooser.
  void NoteLoss(const Connection& connection);
  // Back to the idle list, or closed when broken or the list is full.
  void Release(std::unique_ptr<Connection> connection);
  // Closed, whatever its state.
  void Drop(std::unique_ptr<Connection> connection);

  // Sends COMMIT or ROLLBACK. A connection on which that failed is in an
  // unknown state, so it is closed rather than reused.
  core::Error End(std::unique_ptr<Connection> connection, std::string_view statement);

  // Runs a statement that may be sent again when a reused connection turns
  // out to have been closed by the server before it ran.
  core::Error RunRetrying(Lease& lease, std::string_view statement, const Values& values,
                          const RowHandler* onRow);
};

}  // namespace sql
