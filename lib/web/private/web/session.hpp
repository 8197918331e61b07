#pragma once

#include <memory>

#include <boost/asio/ip/tcp.hpp>

#include "web/exchange.hpp"
#include "web/limits.hpp"
#include "web/listener_closing.hpp"

namespace web {

struct ListenerMemory;
struct Loop;

// Serves one accepted connection from `peer` as a coroutine on `loop` (its
// socket non-blocking already, see AdoptNonBlocking): reads requests,
// hands each to `service` and writes its answer, in order, until the peer
// closes, a request cannot be read, an answer asks to close, a time limit in
// `limits` passes, or the loop stops (for a listener that closes after the
// drain: the stop's forced end). The connection is counted on the loop and
// may be shed when descriptors run short while it waits.
void StartSession(Loop& loop, boost::asio::ip::tcp::socket socket, const boost::asio::ip::tcp::endpoint& peer,
                  std::shared_ptr<const Service> service, std::shared_ptr<const Limits> limits,
                  std::shared_ptr<ListenerMemory> memory, ListenerClosing closing);

}  // namespace web
