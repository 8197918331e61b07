// A connection taken with AcceptNonBlocking and adopted with
// AdoptNonBlocking: its peer's address as the kernel gives it, and a socket
// that never blocks its loop.
#include <gtest/gtest.h>

#include <fcntl.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <string>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>

#include "web/accepted_socket.hpp"

namespace web {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

class AcceptedSocketTest : public testing::TestWithParam<const char*> {};

TEST_P(AcceptedSocketTest, KnowsItsPeerAndNeverBlocks) {
  asio::io_context io;
  const asio::ip::address loopback = asio::ip::make_address(GetParam());
  tcp::acceptor listening(io, tcp::endpoint(loopback, 0));
  tcp::socket client(io);
  client.connect(listening.local_endpoint());

  tcp::endpoint peer;
  const int fd = AcceptNonBlocking(listening.native_handle(), peer);
  ASSERT_GE(fd, 0) << std::strerror(errno);
  EXPECT_EQ(peer, client.local_endpoint());
  ASSERT_NE(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);

  tcp::socket accepted(io);
  boost::system::error_code ec;
  AdoptNonBlocking(accepted, listening.local_endpoint().protocol(), fd, ec);
  ASSERT_FALSE(ec) << ec.message();
  // Asio knows: its own reads and writes return instead of waiting.
  ASSERT_TRUE(accepted.non_blocking());
  ASSERT_TRUE(accepted.native_non_blocking());

  // Nothing sent yet: a read returns at once instead of waiting.
  std::array<char, 8> bytes{};
  EXPECT_EQ(accepted.read_some(asio::buffer(bytes), ec), 0u);
  EXPECT_EQ(ec, asio::error::would_block);

  // What is sent is read, by the loop as by a direct read.
  asio::write(client, asio::buffer(std::string("ab")));
  std::size_t got = 0;
  accepted.async_read_some(asio::buffer(bytes), [&](const boost::system::error_code& error, std::size_t n) {
    ec = error;
    got = n;
  });
  io.run();
  EXPECT_FALSE(ec) << ec.message();
  EXPECT_EQ(std::string(bytes.data(), got), "ab");
}

INSTANTIATE_TEST_SUITE_P(Loopbacks, AcceptedSocketTest, testing::Values("127.0.0.1", "::1"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           return std::string(info.index == 0 ? "IPv4" : "IPv6");
                         });

}  // namespace
}  // namespace web
