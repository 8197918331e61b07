#include "web/accepted_socket.hpp"

#include <boost/version.hpp>

namespace web {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

// Asio keeps a socket's blocking mode in its implementation's state, which
// only a derived class may reach. The flags are those its non_blocking(true)
// sets after the ioctl; their meaning has been checked against this Boost.
#if BOOST_VERSION == 107400
struct SocketState : tcp::socket {
  static void MarkNonBlocking(tcp::socket& socket) {
    (socket.*&SocketState::impl_).get_implementation().state_ |=
        asio::detail::socket_ops::user_set_non_blocking | asio::detail::socket_ops::internal_non_blocking;
  }
};
#endif

}  // namespace

int AcceptNonBlocking(int listening, tcp::endpoint& peer) {
  socklen_t length = static_cast<socklen_t>(peer.capacity());
  const int fd = ::accept4(listening, peer.data(), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (fd >= 0) peer.resize(length);
  return fd;
}

void AdoptNonBlocking(tcp::socket& socket, const tcp& protocol, int fd, boost::system::error_code& ec) {
  socket.assign(protocol, fd, ec);
  if (ec) return;
#if BOOST_VERSION == 107400
  SocketState::MarkNonBlocking(socket);
#else
  socket.non_blocking(true, ec);
#endif
}

}  // namespace web
