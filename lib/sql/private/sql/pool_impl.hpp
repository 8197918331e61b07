#pragma once

// The pool's shared state. Its mutex guards the idle lists, the counts, the
// queue of waiting requests and the options; it is held only to take or give
// back a connection, never across network I/O.
//
// Idle connections are kept per loop (by where their socket is registered;
// null: nowhere, as after the blocking form), so that a connection normally
// stays on the loop that opened it. A request takes, in this order: an idle
// connection of its own loop, an unregistered one, a new one while fewer than
// maxOpen are open, an idle one of another loop (it moves over: its socket is
// unregistered there and registered here, cheaper than closing it and
// opening another), or it waits for one to come back. The blocking form
// takes any idle connection before opening one.
//
// With several hosts, a new connection goes to the first that answers in the
// HostChooser's order; a connection found broken (dropped, or refused by a
// node outside the primary component) marks its host failed, so that new
// connections skip that host for a while, and clears the marks of the others,
// so that they start from the top of the list again. Connections already open
// stay on their host until they break.

#include <utility>  // before boost/asio/awaitable.hpp, which needs std::exchange

#include <deque>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/steady_timer.hpp>

#include "sql/connection.hpp"
#include "sql/sql.hpp"

namespace sql {

struct Lease {
  std::unique_ptr<Connection> connection;
  bool fromIdle = false;  // reused: the server may have closed it meanwhile
};

// A request waiting for a connection. Filled in under the pool's lock by
// whoever serves it, then woken on its own loop by cancelling its timer.
struct Waiting {
  explicit Waiting(const boost::asio::any_io_executor& executor) : executor(executor), timer(executor) {}
  boost::asio::any_io_executor executor;
  boost::asio::steady_timer timer;  // expires at the request's deadline
  bool served = false;
  std::unique_ptr<Connection> connection;  // handed over; none: room to open one
  bool closed = false;                     // the pool was closed instead
};

struct Pool::Impl {
  mutable std::mutex mutex;
  Options options;
  // The hosts of `options`; replaced, never changed, when the pool is opened.
  std::shared_ptr<HostChooser> hosts;
  std::unordered_map<const void*, std::vector<std::unique_ptr<Connection>>> idle;  // most recent last
  std::size_t idleCount = 0;
  std::size_t open = 0;  // in use, idle, and being opened
  std::deque<std::shared_ptr<Waiting>> waiting;
  bool closed = false;

  ~Impl();

  // A connection for the calling coroutine's loop, or the reason there is none.
  core::Awaitable<core::Error> Acquire(Lease& lease);
  // Back to the idle list, to a waiting request, or closed when broken or
  // the idle lists are full.
  void Release(std::unique_ptr<Connection> connection);
  // Closed, whatever its state.
  void Drop(std::unique_ptr<Connection> connection);

  // Sends COMMIT or ROLLBACK. A connection on which that failed is in an
  // unknown state, so it is closed rather than reused.
  core::Awaitable<core::Error> End(std::unique_ptr<Connection> connection, std::string_view statement);

  // Runs a statement that may be sent again, on a new connection, when a
  // reused one turns out to have been closed by the server before it ran.
  core::Awaitable<core::Error> RunRetrying(Lease& lease, std::string_view statement, const Values& values,
                                           const RowHandler* onRow);

  // Rolls back the open transaction of a dropped Tx, then gives the
  // connection back (see Tx).
  void RollBackAbandoned(std::unique_ptr<Connection> connection);

  enum class Take { idle, slot, wait, closed };
  // Under the lock.
  Take TakeFor(const void* loop, Lease& lease);
  bool TakeIdleFrom(const void* loop, Lease& lease);
  bool TakeFullest(Lease& lease);  // from the loop with the most idle ones
  // Under the lock: a connection's place (counted in `open`) is given up, or
  // passed to the first waiting request, which is woken to open one.
  void GiveUpPlace();
  // Under the lock: marks a waiting request served and wakes it on its loop.
  // The wake is posted under the lock, before the request can see that it
  // was served, so it always reaches a loop that still runs that request.
  void Wake(const std::shared_ptr<Waiting>& turn);
  // Opens a connection in a place already counted in `open`, on the first
  // host that answers in the chooser's order.
  core::Awaitable<core::Error> OpenInPlace(Lease& lease);
  // A broken connection's host is failed for the chooser, the others' marks cleared.
  void NoteLoss(const Connection& connection);
  core::Awaitable<core::Error> AwaitTurn(const std::shared_ptr<Waiting>& waiting, Lease& lease, bool& mayOpen);
};

}  // namespace sql
