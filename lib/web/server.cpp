#include "web/server.hpp"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <memory>
#include <optional>
#include <system_error>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/status.hpp>
#include <fmt/format.h>

#include "logging/logging.hpp"
#include "web/http_date.hpp"
#include "web/loop.hpp"
#include "web/loops.hpp"
#include "web/request_parser.hpp"

namespace web {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;
using boost::system::error_code;
using namespace std::chrono_literals;

namespace {

// What an idle connection reads when its next request begins, and the most
// buffer memory a connection keeps between requests.
constexpr std::size_t kIdleRead = 4096;
constexpr std::size_t kKeptBuffer = 64 * 1024;
// Closing after a refusal: what the peer still sends is read and dropped,
// up to this much, until it pauses this long.
constexpr std::size_t kDrainMax = 4u << 20;
constexpr std::size_t kDrainRead = 16384;
constexpr auto kDrainPause = 500ms;

auto AsValue(error_code& ec) { return asio::redirect_error(asio::use_awaitable, ec); }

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

core::Error OpenListeningSocket(tcp::acceptor& acceptor, std::string_view address) {
  std::string host;
  std::uint16_t port = 0;
  if (!SplitAddress(address, host, port)) return core::Error(fmt::format("listen tcp: address {}: invalid port", address));
  error_code ec;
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
    if (!bindTo(tcp::endpoint(asio::ip::address_v6::any(), port), true) && ec != asio::error::address_in_use) {
      bindTo(tcp::endpoint(asio::ip::address_v4::any(), port), false);
    }
  } else {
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

bool BodyAllowed(int status) { return status >= 200 && status != 204 && status != 304; }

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

// A failed write as the exception the chain's recovery step tells apart by
// its code.
std::system_error WriteFailure(const error_code& ec) {
  if (ec.category() == boost::system::system_category()) {
    return std::system_error(std::error_code(ec.value(), std::system_category()), "write");
  }
  return std::system_error(static_cast<std::error_code>(ec), "write");
}

bool TemporaryAcceptFailure(const error_code& ec) {
  return ec == asio::error::no_descriptors || ec == asio::error::no_buffer_space || ec == asio::error::no_memory ||
         ec == asio::error::connection_aborted || ec == asio::error::interrupted || ec == asio::error::try_again;
}

// Counts a request from its first byte until its answer went out (or the
// connection ended), for the stop's report; a request on a listener that
// stays open through the drain is not counted.
class RequestInFlight {
 public:
  RequestInFlight(Loop& loop, bool counted) : loop_(loop), finished_(!counted) {
    if (counted) loop_.inFlight.fetch_add(1, std::memory_order_relaxed);
  }
  ~RequestInFlight() { Finish(); }
  RequestInFlight(const RequestInFlight&) = delete;
  RequestInFlight& operator=(const RequestInFlight&) = delete;

  void Finish() {
    if (finished_) return;
    finished_ = true;
    loop_.inFlight.fetch_sub(1, std::memory_order_relaxed);
    if (loop_.stopping) loop_.finishedWhileStopping.fetch_add(1, std::memory_order_relaxed);
  }

 private:
  Loop& loop_;
  bool finished_;
};

// One connection: reads requests, hands each to the service and writes its
// answer, in order, until the peer closes, a request cannot be read, an
// answer asks to close, or the loop stops (for a listener that stays open
// through the drain: the stop's forced end).
class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(Loop& loop, tcp::socket socket, std::shared_ptr<const Service> service, ListenerClosing closing)
      : loop_(loop),
        socket_(std::move(socket)),
        service_(std::move(service)),
        timer_(loop.io),
        drains_(closing == ListenerClosing::kAtStop),
        openCount_(drains_ ? loop.open : loop.openAfterDrain) {
    openCount_.fetch_add(1, std::memory_order_relaxed);
    stopHook_.emplace(loop_, [this](bool force) { OnStop(force); });
  }
  ~Session() { openCount_.fetch_sub(1, std::memory_order_relaxed); }

  static Awaitable<void> Run(std::shared_ptr<Session> self) {
    try {
      co_await self->ServeRequests();
    } catch (const std::exception& e) {
      logging::Printf("web: connection: {}", e.what());
    } catch (...) {
      logging::Print("web: connection: unknown failure");
    }
    error_code ignored;
    self->socket_.close(ignored);
  }

 private:
  class Answer;

  Awaitable<void> ServeRequests() {
    error_code ec;
    socket_.set_option(tcp::no_delay(true), ec);
    remote_ = RemoteAddress(socket_);
    for (;;) {
      if (buffer_.size() == 0) {
        if (buffer_.capacity() > kKeptBuffer) buffer_.shrink_to_fit();
        if (Stopping()) co_return;
        idle_ = true;
        co_await WaitForBytes(ec);
        if (!ec) {
          const std::size_t n = co_await socket_.async_read_some(buffer_.prepare(kIdleRead), AsValue(ec));
          buffer_.commit(n);
        }
        idle_ = false;
        if (ec) co_return;  // the peer closed, or the stop closed this waiting connection
      }
      if (!co_await ServeOne()) co_return;
    }
  }

  // One request and its answer; false when the connection is to end.
  Awaitable<bool> ServeOne();

  // Between requests: until the peer sends, the connection holds no read
  // buffer. Bytes, an end or an error already there are not waited for: the
  // loop may have taken their readiness event while no read was pending, and
  // a wait alone would then sleep until the peer sent more.
  Awaitable<void> WaitForBytes(error_code& ec) {
    char byte = 0;
    if (::recv(socket_.native_handle(), &byte, 1, MSG_PEEK | MSG_DONTWAIT) >= 0 ||
        (errno != EAGAIN && errno != EWOULDBLOCK)) {
      co_return;  // the read that follows takes it
    }
    buffer_ = beast::flat_buffer();
    co_await socket_.async_wait(tcp::socket::wait_read, AsValue(ec));
  }

  Awaitable<void> Refuse(int status);
  Awaitable<void> CloseGracefully();
  Awaitable<std::size_t> ReadSomeWithin(std::chrono::milliseconds wait, error_code& ec);

  // The drain has begun and this connection is part of it.
  bool Stopping() const { return drains_ ? loop_.stopping : loop_.forced; }

  void OnStop(bool force) {
    error_code ignored;
    if (force) {
      socket_.close(ignored);
    } else if (idle_ && drains_) {
      socket_.cancel(ignored);
    }
  }

  Loop& loop_;
  tcp::socket socket_;
  std::shared_ptr<const Service> service_;
  asio::steady_timer timer_;
  unsigned timerGeneration_ = 0;
  beast::flat_buffer buffer_;
  std::string remote_;
  std::string head_;
  bool idle_ = false;
  bool drains_;
  std::atomic<long>& openCount_;
  std::optional<Loop::Registration> stopHook_;
};

// The responder of one request on a session.
class Session::Answer final : public Responder {
 public:
  Answer(Session& session, unsigned version, bool keepAlive, bool headOnly)
      : session_(session), version_(version), keepAlive_(keepAlive), headOnly_(headOnly) {}

  Awaitable<void> Send(Response response) override {
    if (response.dropConnection) co_return;
    kept_ = keepAlive_ && !response.closeConnection && !session_.Stopping();
    std::string& head = session_.head_;
    SerializeHead(response, version_, kept_, head);
    std::array<asio::const_buffer, 2> bytes{asio::buffer(head), asio::const_buffer()};
    if (BodyAllowed(response.status) && !headOnly_) bytes[1] = asio::buffer(response.body);
    error_code ec;
    co_await asio::async_write(session_.socket_, bytes, AsValue(ec));
    if (ec) throw WriteFailure(ec);
    written_ = true;
  }

  bool Written() const { return written_; }
  bool KeptAlive() const { return kept_; }

 private:
  Session& session_;
  unsigned version_;
  bool keepAlive_;
  bool headOnly_;  // a HEAD request: no body
  bool kept_ = false;
  bool written_ = false;
};

Awaitable<bool> Session::ServeOne() {
  RequestInFlight counted(loop_, drains_);
  error_code ec;
  RequestParser parser;
  parser.header_limit(kHeaderLimit);
  parser.body_limit(kBodyLimit);
  co_await http::async_read_header(socket_, buffer_, parser, AsValue(ec));
  if (!ec && !parser.is_done()) {
    if (WantsContinue(parser)) {
      static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
      co_await asio::async_write(socket_, asio::buffer(kContinue.data(), kContinue.size()), AsValue(ec));
    }
    if (!ec) co_await http::async_read(socket_, buffer_, parser, AsValue(ec));
  }
  if (ec) {
    const int status = StatusForReadError(ec);
    if (status == 0) co_return false;
    co_await Refuse(status);
    counted.Finish();
    co_await CloseGracefully();
    co_return false;
  }
  Answer answer(*this, parser.Version(), parser.keep_alive(), parser.Get().method == "HEAD");
  parser.Get().remoteAddress = remote_;
  co_await (*service_)(std::move(parser.Get()), answer);
  counted.Finish();
  if (head_.capacity() > kKeptBuffer) std::string().swap(head_);
  if (!answer.Written()) co_return false;  // dropped, or the write failed
  if (!answer.KeptAlive()) {
    co_await CloseGracefully();
    co_return false;
  }
  co_return true;
}

// The answer to a request that could not be read; the connection ends after it.
Awaitable<void> Session::Refuse(int status) {
  Response response;
  response.status = status;
  response.headers.emplace_back("Content-Type", "text/plain; charset=utf-8");
  response.body = fmt::format("{} {}", status, Reason(status));
  SerializeResponse(response, 11, false, false, head_);
  error_code ec;
  co_await asio::async_write(socket_, asio::buffer(head_), AsValue(ec));
}

// The peer may still be sending; reading what it sends for a short while
// before closing keeps the kernel from resetting the connection before the
// answer arrives.
Awaitable<void> Session::CloseGracefully() {
  error_code ec;
  socket_.shutdown(tcp::socket::shutdown_send, ec);
  for (std::size_t drained = 0; drained < kDrainMax;) {
    const std::size_t n = co_await ReadSomeWithin(kDrainPause, ec);
    if (ec) break;
    drained += n;
  }
  socket_.close(ec);
}

// Reads into the buffer's spare room (what it reads is not kept), giving up
// after `wait` without data.
Awaitable<std::size_t> Session::ReadSomeWithin(std::chrono::milliseconds wait, error_code& ec) {
  const unsigned generation = ++timerGeneration_;
  timer_.expires_after(wait);
  timer_.async_wait([self = shared_from_this(), generation](const error_code& timerError) {
    error_code ignored;
    if (!timerError && generation == self->timerGeneration_) self->socket_.cancel(ignored);
  });
  const std::size_t n = co_await socket_.async_read_some(buffer_.prepare(kDrainRead), AsValue(ec));
  ++timerGeneration_;
  timer_.cancel();
  co_return n;
}

// Accepts on one loop's copy of the listening socket until the loop stops
// (or, for a listener that stays open through the drain, until the stop's
// forced end).
Awaitable<void> AcceptOn(Loop& loop, tcp protocol, int fd, std::shared_ptr<const Service> service,
                         std::string address, ListenerClosing closing) {
  tcp::acceptor acceptor(loop.io);
  error_code ec;
  acceptor.assign(protocol, fd, ec);
  if (ec) {
    ::close(fd);
    logging::Printf("[ERROR] accept tcp {}: {}", address, ec.message());
    co_return;
  }
  asio::steady_timer pause(loop.io);
  const bool closesAtStop = closing == ListenerClosing::kAtStop;
  const auto closed = [&] { return loop.forced || (closesAtStop && loop.stopping); };
  const Loop::Registration stopHook(loop, [&](bool force) {
    if (!force && !closesAtStop) return;
    error_code ignored;
    acceptor.close(ignored);
    pause.cancel();
  });
  auto backoff = 5ms;
  while (!closed()) {
    tcp::socket socket(loop.io);
    co_await acceptor.async_accept(socket, AsValue(ec));
    if (closed()) break;
    if (ec) {
      if (!TemporaryAcceptFailure(ec)) {
        logging::Printf("[ERROR] accept tcp {}: {}", address, ec.message());
        break;
      }
      pause.expires_after(backoff);
      co_await pause.async_wait(AsValue(ec));
      backoff = std::min(backoff * 2, std::chrono::milliseconds(1000));
      continue;
    }
    backoff = 5ms;
    asio::co_spawn(loop.io, Session::Run(std::make_shared<Session>(loop, std::move(socket), service, closing)),
                   asio::detached);
  }
}

}  // namespace

void SerializeHead(const Response& response, unsigned version, bool keepAlive, std::string& out) {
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
  if (BodyAllowed(status)) out += fmt::format("Content-Length: {}\r\n", response.body.size());
  out += "Date: ";
  out += HttpDate();
  out += "\r\n";
  if (!keepAlive) {
    out += "Connection: close\r\n";
  } else if (version < 11) {
    out += "Connection: keep-alive\r\n";
  }
  out += "\r\n";
}

void SerializeResponse(const Response& response, unsigned version, bool keepAlive, bool head, std::string& out) {
  SerializeHead(response, version, keepAlive, out);
  if (BodyAllowed(response.status) && !head) out += response.body;
}

core::Error Listen(Loops& loops, std::string_view address, Service service, std::uint16_t* boundPort,
                   ListenerClosing closing) {
  asio::io_context scratch;
  tcp::acceptor listening(scratch);
  if (core::Error error = OpenListeningSocket(listening, address)) return error;
  error_code ec;
  const tcp::endpoint local = listening.local_endpoint(ec);
  if (boundPort != nullptr) *boundPort = local.port();
  // Each loop accepts on a descriptor of its own for the one socket.
  std::vector<int> copies;
  for (std::size_t i = 0; i < loops.Count(); ++i) {
    const int fd = ::fcntl(listening.native_handle(), F_DUPFD_CLOEXEC, 0);
    if (fd < 0) {
      const int failure = errno;
      for (const int copy : copies) ::close(copy);
      return core::Error(fmt::format("listen tcp {}: {}", address, std::strerror(failure)));
    }
    copies.push_back(fd);
  }
  auto shared = std::make_shared<const Service>(std::move(service));
  for (std::size_t i = 0; i < loops.Count(); ++i) {
    Loop& loop = loops.At(i);
    asio::co_spawn(loop.io, AcceptOn(loop, local.protocol(), copies[i], shared, std::string(address), closing),
                   asio::detached);
  }
  return {};
}

}  // namespace web
