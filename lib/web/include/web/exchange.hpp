#pragma once

#include <functional>

#include "web/coro.hpp"
#include "web/message.hpp"

namespace web {

// Where one request's answer goes: the transport's connection, or a test's
// capture. Send is called once per request and returns the status actually
// sent (the transport may send a refusal in its place). A response marked
// dropConnection is not written: the connection just closes. A write that
// fails throws std::system_error with the socket's error code (for a peer
// that went away: broken pipe or connection reset), so that it reaches the
// recovery step of the chain that sent it.
class Responder {
 public:
  virtual ~Responder() = default;
  virtual Awaitable<int> Send(Response response) = 0;
};

// All the transport sees of an engine: request in, answer out through the
// responder. The coroutine ends after the answer was sent (or dropped).
using Service = std::function<Awaitable<void>(Request request, Responder& responder)>;

}  // namespace web
