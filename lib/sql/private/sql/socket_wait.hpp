#pragma once

// Waiting for what Connector/C's non-blocking calls ask for (MYSQL_WAIT_*) on
// one connection's socket.
//
// On an event loop the socket is registered with the loop and the wait is a
// coroutine. The registration holds a duplicate of the library's descriptor,
// so the library closing its own (on a failure) can never make the loop act
// on a descriptor number that meanwhile belongs to something else. When the
// library asks for a time-out as well, a timer on the same loop cancels the
// wait and the result is MYSQL_WAIT_TIMEOUT; the registration keeps that
// timer for all its waits. In the blocking form (RunSync)
// the wait is poll() and nothing is registered.

#include <utility>  // before boost/asio/awaitable.hpp, which needs std::exchange

#include <memory>

#include <boost/asio/any_io_executor.hpp>
#include "core/awaitable.hpp"
#include <boost/asio/posix/stream_descriptor.hpp>
#include <mysql.h>

namespace sql {

class SocketWait {
 public:
  SocketWait() = default;
  ~SocketWait();
  SocketWait(const SocketWait&) = delete;
  SocketWait& operator=(const SocketWait&) = delete;

  // Places the registration for the calling coroutine: on its loop (moved
  // from another loop when needed), or none in the blocking form.
  core::Awaitable<void> Attach(MYSQL* mysql);

  // Waits for `status` (from a *_start or *_cont call) and returns the
  // events to hand to the *_cont call.
  core::Awaitable<int> Wait(MYSQL* mysql, int status);

  // Drops the registration when the library no longer has that socket.
  void Follow(MYSQL* mysql);

  // The loop (execution context) the socket is registered on, or null, and
  // that loop's executor.
  const void* Loop() const { return socket_ ? loop_ : nullptr; }
  const boost::asio::any_io_executor* Executor() const { return socket_ ? &executor_ : nullptr; }

  // Gives up the registration without touching its loop, which may be gone.
  void Abandon();

  struct Alarm;

 private:
  void Place(const boost::asio::any_io_executor& executor, MYSQL* mysql);
  void Unregister() {
    socket_.reset();
    alarm_.reset();
  }

  std::unique_ptr<boost::asio::posix::stream_descriptor> socket_;
  std::shared_ptr<Alarm> alarm_;  // the time-outs of socket_'s waits, on its loop
  boost::asio::any_io_executor executor_;
  const void* loop_ = nullptr;  // executor_'s execution context
  int source_ = -1;             // the library's descriptor that socket_ duplicates
};

}  // namespace sql
