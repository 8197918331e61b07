#pragma once

// A connection as accept4 hands it over: its descriptor already non-blocking
// (SOCK_NONBLOCK) and its peer's address already known, so that neither is
// asked of the kernel again (an ioctl and a getpeername per connection).

#include <sys/socket.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/system/error_code.hpp>

namespace web {

// Accepts one connection on `listening`, non-blocking and close-on-exec,
// with its peer's address in `peer`; -1 with errno set when none is taken.
int AcceptNonBlocking(int listening, boost::asio::ip::tcp::endpoint& peer);

// Gives `socket` the descriptor `fd` that AcceptNonBlocking returned, and
// tells Asio that it is non-blocking already, as non_blocking(true) would
// have left it.
void AdoptNonBlocking(boost::asio::ip::tcp::socket& socket, const boost::asio::ip::tcp& protocol, int fd,
                      boost::system::error_code& ec);

}  // namespace web
