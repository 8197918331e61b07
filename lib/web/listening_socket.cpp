/*
 * Turns an address text into a listening acceptor: the text is split into host and port, the host
 * decides the endpoint, and one helper opens, binds and listens. An empty host tries an IPv6
 * socket that also takes IPv4, then IPv4 alone. Failures come back as error texts.
 */
#include "web/listening_socket.hpp"

#include <cstdint>
#include <optional>
#include <string>

#include <boost/asio/ip/v6_only.hpp>
#include <fmt/format.h>

#include "core/host_port.hpp"

namespace web {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using boost::system::error_code;

namespace {

// "host:port" or "[v6]:port" → host and port; false when the port is no port number.
bool SplitAddress(std::string_view address, std::string& host, std::uint16_t& port) {
  const std::optional<core::HostPortText> split = core::SplitHostPort(address);
  if (!split || !split->hasPort) return false;
  const std::optional<std::uint16_t> parsed = core::ParsePort(split->port);
  if (!parsed) return false;
  host = split->host;
  port = *parsed;
  return true;
}

}  // namespace

core::Error OpenListeningSocket(tcp::acceptor& acceptor, std::string_view address) {
  std::string host;
  std::uint16_t port = 0;
  if (!SplitAddress(address, host, port))
    return core::Error(fmt::format("listen tcp: address {}: invalid port", address));
  error_code ec;
  // Each step after the open runs only while ec is clear, so ec keeps the first failure; closing
  // first lets a second attempt reuse the acceptor.
  const auto bindTo = [&](const tcp::endpoint& endpoint, bool dualStack) {
    ec = {};
    acceptor.close(ec);
    ec = {};
    acceptor.open(endpoint.protocol(), ec);
    if (!ec && dualStack) acceptor.set_option(asio::ip::v6_only(false), ec);
    if (!ec) acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
    if (!ec) acceptor.bind(endpoint, ec);
    if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
    return !ec;
  };
  if (host.empty()) {
    // A port in use is reported as it is: an IPv4 retry could not free it.
    if (!bindTo(tcp::endpoint(asio::ip::address_v6::any(), port), true) && ec != asio::error::address_in_use) {
      bindTo(tcp::endpoint(asio::ip::address_v4::any(), port), false);
    }
  } else {
    // Only literal addresses and "localhost" pass; no name is resolved.
    const asio::ip::address ip = asio::ip::make_address(host == "localhost" ? "127.0.0.1" : host, ec);
    if (ec) return core::Error(fmt::format("listen tcp: lookup {}: not an IP address", host));
    bindTo(tcp::endpoint(ip, port), false);
  }
  if (ec) {
    error_code ignored;
    acceptor.close(ignored);
    return core::Error(fmt::format("listen tcp {}: {}", address, ec.message()));
  }
  return {};
}

}  // namespace web
