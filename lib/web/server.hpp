#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "web/message.hpp"

namespace web {

class Engine;

// Largest request head (request line and headers) and body the transport reads.
inline constexpr std::size_t kHeaderLimit = 1024 * 1024 + 4096;
inline constexpr std::uint64_t kBodyLimit = 8 * 1024 * 1024;

// The listening socket and its accept loop: one thread per connection.
class Listener {
 public:
  explicit Listener(Engine& engine) : engine_(engine), acceptor_(io_) {}

  // Binds and listens on "host:port"; an empty host means every interface
  // (IPv6 and IPv4 on one socket where possible). Returns the failure's text.
  std::string Open(std::string_view address);
  std::uint16_t Port() const;

  // Accepts until accepting fails for good; returns the failure's text.
  std::string AcceptLoop();

 private:
  Engine& engine_;
  boost::asio::io_context io_;
  boost::asio::ip::tcp::acceptor acceptor_;
  std::string address_;
};

// Reads requests from one connection and answers each through the engine,
// until the peer closes or a request cannot be read.
void ServeConnection(Engine& engine, boost::asio::ip::tcp::socket socket);

// The bytes of one answer: status line, headers with Content-Length and Date,
// the blank line and, unless `head` is set, the body.
void SerializeResponse(const Response& response, unsigned version, bool keepAlive, bool head, std::string& out);

}  // namespace web
