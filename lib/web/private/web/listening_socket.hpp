#pragma once

#include <string_view>

#include <boost/asio/ip/tcp.hpp>

#include "core/error.hpp"

namespace web {

// Opens `acceptor` bound to "host:port" and listening: an empty host binds
// every interface (IPv6 and IPv4 on one socket where possible, else IPv4),
// "localhost" the IPv4 loopback, anything else must be an IP address.
// Errors read as "listen tcp …" and leave the acceptor closed.
core::Error OpenListeningSocket(boost::asio::ip::tcp::acceptor& acceptor, std::string_view address);

}  // namespace web
