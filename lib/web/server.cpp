#include "web/server.hpp"

#include <sys/socket.h>
#include <sys/time.h>

#include <charconv>
#include <chrono>
#include <thread>

#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/status.hpp>
#include <fmt/format.h>

#include "web/engine.hpp"
#include "web/http_date.hpp"
#include "web/request_parser.hpp"

namespace web {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;
using boost::system::error_code;

namespace {

// "host:port" → host and port; false when the port is no port number.
bool SplitAddress(std::string_view address, std::string& host, std::uint16_t& port) {
  const std::size_t colon = address.rfind(':');
  if (colon == std::string_view::npos) return false;
  host = address.substr(0, colon);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  const std::string_view digits = address.substr(colon + 1);
  unsigned value = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size() || value > 65535) return false;
  port = static_cast<std::uint16_t>(value);
  return true;
}

std::string RemoteAddress(const tcp::socket& socket) {
  error_code ec;
  const tcp::endpoint peer = socket.remote_endpoint(ec);
  if (ec) return {};
  asio::ip::address ip = peer.address();
  if (ip.is_v6() && ip.to_v6().is_v4_mapped()) ip = asio::ip::make_address_v4(asio::ip::v4_mapped, ip.to_v6());
  if (ip.is_v6()) return fmt::format("[{}]:{}", ip.to_string(), peer.port());
  return fmt::format("{}:{}", ip.to_string(), peer.port());
}

std::string_view Reason(int status) {
  const auto reason = http::obsolete_reason(static_cast<http::status>(status));
  return {reason.data(), reason.size()};
}

void AppendHeaderText(std::string& out, std::string_view text) {
  for (const char c : text) out += (c == '\r' || c == '\n') ? ' ' : c;
}

// The peer may still be sending; reading what it sends for a short while
// before closing keeps the kernel from resetting the connection before the
// answer arrives.
void CloseGracefully(tcp::socket& socket) {
  error_code ec;
  socket.shutdown(tcp::socket::shutdown_send, ec);
  timeval wait{0, 500'000};
  ::setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  char sink[16384];
  for (std::size_t drained = 0; drained < (4u << 20);) {
    const std::size_t n = socket.read_some(asio::buffer(sink), ec);
    if (ec) break;
    drained += n;
  }
  socket.close(ec);
}

// The answer to a request that could not be read, then the connection ends.
void RefuseAndClose(tcp::socket& socket, int status) {
  Response response;
  response.status = status;
  response.headers.emplace_back("Content-Type", "text/plain; charset=utf-8");
  response.body = fmt::format("{} {}", status, Reason(status));
  std::string out;
  SerializeResponse(response, 11, false, false, out);
  error_code ec;
  asio::write(socket, asio::buffer(out), ec);
  CloseGracefully(socket);
}

// What to answer for a read failure: 0 means close without answering.
int StatusForReadError(const error_code& ec) {
  if (const int status = StatusForRequestError(ec); status != 0) return status;
  if (ec == http::error::header_limit || ec == http::error::buffer_overflow) return 431;
  if (ec == http::error::body_limit) return 413;
  if (ec == http::error::end_of_stream || ec == http::error::partial_message) return 0;
  if (ec.category() == http::make_error_code(http::error::bad_method).category()) return 400;
  return 0;
}

bool WantsContinue(RequestParser& parser) {
  return parser.Version() >= 11 && EqualFold(FindHeader(parser.Get().headers, "Expect"), "100-continue");
}

}  // namespace

void SerializeResponse(const Response& response, unsigned version, bool keepAlive, bool head, std::string& out) {
  out.clear();
  const int status = response.status;
  const std::string_view reason = Reason(status);
  out += fmt::format("HTTP/{}.{} {:03} ", version / 10, version % 10, status);
  if (reason.empty() || reason == "<unknown-status>") {
    out += fmt::format("status code {}", status);
  } else {
    out += reason;
  }
  out += "\r\n";
  for (const auto& [name, value] : response.headers) {
    if (EqualFold(name, "Content-Length") || EqualFold(name, "Date") || EqualFold(name, "Connection")) continue;
    AppendHeaderText(out, name);
    out += ": ";
    AppendHeaderText(out, value);
    out += "\r\n";
  }
  const bool bodyAllowed = status >= 200 && status != 204 && status != 304;
  if (bodyAllowed) out += fmt::format("Content-Length: {}\r\n", response.body.size());
  out += "Date: ";
  out += HttpDate();
  out += "\r\n";
  if (!keepAlive) {
    out += "Connection: close\r\n";
  } else if (version < 11) {
    out += "Connection: keep-alive\r\n";
  }
  out += "\r\n";
  if (bodyAllowed && !head) out += response.body;
}

void ServeConnection(Engine& engine, tcp::socket socket) {
  error_code ec;
  socket.set_option(tcp::no_delay(true), ec);
  const std::string remote = RemoteAddress(socket);
  beast::flat_buffer buffer;
  std::string out;
  for (;;) {
    RequestParser parser;
    parser.header_limit(kHeaderLimit);
    parser.body_limit(kBodyLimit);
    http::read_header(socket, buffer, parser, ec);
    if (!ec && !parser.is_done()) {
      if (WantsContinue(parser)) {
        static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
        asio::write(socket, asio::buffer(kContinue.data(), kContinue.size()), ec);
      }
      if (!ec) http::read(socket, buffer, parser, ec);
    }
    if (ec) {
      if (const int status = StatusForReadError(ec); status != 0) {
        RefuseAndClose(socket, status);
      } else {
        socket.close(ec);
      }
      return;
    }
    const unsigned version = parser.Version();
    const bool keepAlive = parser.keep_alive();
    const bool head = parser.Get().method == "HEAD";
    parser.Get().remoteAddress = remote;
    const Response response = engine.Serve(std::move(parser.Get()));
    if (response.dropConnection) {
      socket.close(ec);
      return;
    }
    const bool keep = keepAlive && !response.closeConnection;
    SerializeResponse(response, version, keep, head, out);
    asio::write(socket, asio::buffer(out), ec);
    if (ec) {
      socket.close(ec);
      return;
    }
    if (!keep) {
      CloseGracefully(socket);
      return;
    }
  }
}

std::string Listener::Open(std::string_view address) {
  address_ = address;
  std::string host;
  std::uint16_t port = 0;
  if (!SplitAddress(address, host, port)) return fmt::format("listen tcp: address {}: invalid port", address);
  error_code ec;
  const auto bindTo = [&](const tcp::endpoint& endpoint, bool dualStack) {
    ec = {};
    acceptor_.close(ec);
    ec = {};
    acceptor_.open(endpoint.protocol(), ec);
    if (!ec && dualStack) acceptor_.set_option(asio::ip::v6_only(false), ec);
    if (!ec) acceptor_.set_option(tcp::acceptor::reuse_address(true), ec);
    if (!ec) acceptor_.bind(endpoint, ec);
    if (!ec) acceptor_.listen(asio::socket_base::max_listen_connections, ec);
    return !ec;
  };
  if (host.empty()) {
    if (!bindTo(tcp::endpoint(asio::ip::address_v6::any(), port), true) &&
        ec != asio::error::address_in_use) {
      bindTo(tcp::endpoint(asio::ip::address_v4::any(), port), false);
    }
  } else {
    const asio::ip::address ip = asio::ip::make_address(host == "localhost" ? "127.0.0.1" : host, ec);
    if (ec) return fmt::format("listen tcp: lookup {}: not an IP address", host);
    bindTo(tcp::endpoint(ip, port), false);
  }
  if (ec) {
    error_code ignored;
    acceptor_.close(ignored);
    return fmt::format("listen tcp {}: {}", address, ec.message());
  }
  return {};
}

std::uint16_t Listener::Port() const {
  error_code ec;
  return acceptor_.local_endpoint(ec).port();
}

std::string Listener::AcceptLoop() {
  auto backoff = std::chrono::milliseconds(5);
  for (;;) {
    tcp::socket socket(io_);
    error_code ec;
    acceptor_.accept(socket, ec);
    if (ec) {
      const bool temporary = ec == asio::error::no_descriptors || ec == asio::error::no_buffer_space ||
                             ec == asio::error::no_memory || ec == asio::error::connection_aborted ||
                             ec == asio::error::interrupted || ec == asio::error::try_again;
      if (!temporary) return fmt::format("accept tcp {}: {}", address_, ec.message());
      std::this_thread::sleep_for(backoff);
      backoff = std::min(backoff * 2, std::chrono::milliseconds(1000));
      continue;
    }
    backoff = std::chrono::milliseconds(5);
    try {
      std::thread([this, s = std::move(socket)]() mutable { ServeConnection(engine_, std::move(s)); }).detach();
    } catch (const std::system_error&) {
      // No thread to be had: the connection is dropped, the server goes on.
    }
  }
}

}  // namespace web
