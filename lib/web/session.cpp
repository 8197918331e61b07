#include "web/session.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <system_error>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/error.hpp>
#include <fmt/format.h>

#include "core/ip_address.hpp"
#include "logging/logging.hpp"
#include "web/as_value.hpp"
#include "web/connection_count.hpp"
#include "web/deadline.hpp"
#include "web/headers.hpp"
#include "web/held_bodies.hpp"
#include "web/loop.hpp"
#include "web/memory_release.hpp"
#include "web/rate_floor.hpp"
#include "web/refusals.hpp"
#include "web/read_buffer.hpp"
#include "web/read_error.hpp"
#include "web/request_memory.hpp"
#include "web/request_in_flight.hpp"
#include "web/request_parser.hpp"
#include "web/response_head.hpp"
#include "web/shedding.hpp"

namespace web {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;
using boost::system::error_code;
using namespace std::chrono_literals;

namespace {

// What a waiting connection reads its next request's first bytes into: a
// small piece of the session, so that the read can be in flight (a wait
// alone would make the loop re-arm the socket with epoll_ctl each time) and
// yet an idle connection holds no read buffer. Most requests fit whole.
constexpr std::size_t kFirstRead = 256;
// The most memory a connection keeps for answer heads between requests.
constexpr std::size_t kKeptBuffer = 64 * 1024;
// Closing after a refusal: what the peer still sends is read and dropped,
// up to this much, until it pauses this long.
constexpr std::size_t kDrainMax = 4u << 20;
constexpr std::size_t kDrainRead = 16384;
constexpr auto kDrainPause = 500ms;
constexpr auto kDrainLimit = 5s;

std::string RemoteAddress(const tcp::endpoint& peer) {
  const asio::ip::address ip = core::Unmapped(peer.address());
  if (ip.is_v6()) return fmt::format("[{}]:{}", ip.to_string(), peer.port());
  return fmt::format("{}:{}", ip.to_string(), peer.port());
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

// How reading a request ended: read, or closed without an answer, or
// refused with a status.
struct ReadOutcome {
  bool read = false;
  int status = 0;
};

// One connection: reads requests, hands each to the service and writes its
// answer, in order, until the peer closes, a request cannot be read, an
// answer asks to close, a time limit passes, or the loop stops (for a
// listener that stays open through the drain: the stop's forced end).
class Session final : public std::enable_shared_from_this<Session>, private Sheddable {
 public:
  Session(Loop& loop, tcp::socket socket, const tcp::endpoint& peer, std::shared_ptr<const Service> service,
          std::shared_ptr<const Limits> limits, std::shared_ptr<ListenerMemory> memory, ListenerClosing closing)
      : loop_(loop),
        socket_(std::move(socket)),
        service_(std::move(service)),
        bounds_(std::move(limits)),
        limits_(*bounds_),
        memory_(std::move(memory)),
        deadline_(loop.io, [this] { OnDeadline(); }),
        buffer_(MakeReadBuffer(limits_)),
        place_(loop.shedding, *this),
        remote_(RemoteAddress(peer)),
        drains_(closing == ListenerClosing::kAtStop),
        counted_(loop.connections, closing) {
    stopHook_.emplace(loop_, [this](bool force) { OnStop(force); });
  }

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
    NoteReleased(sizeof(Session) + self->buffer_.capacity() + self->head_.capacity());
    self->ReturnFreedMemoryWhenOnlyWriting();
  }

 private:
  class Answer;

  Awaitable<void> ServeRequests() {
    error_code ec;
    socket_.set_option(tcp::no_delay(true), ec);
    peer_ = PeerAddress(remote_);
    memoryClient_ = MemoryClient(peer_);
    // A new connection has its head's time from its accept on.
    deadline_.ExpireAfter(limits_.headerTimeout);
    place_.Set(SheddingQueue::State::Head);
    for (bool keptAlive = false;; keptAlive = true) {
      if (buffer_.size() == 0) {
        if (Stopping()) co_return;
        if (keptAlive) {
          deadline_.ExpireAfter(limits_.idleTimeout);
          place_.Set(SheddingQueue::State::Idle);
        }
        idle_ = true;
        const std::size_t n = co_await ReadWhenReady(ec);
        idle_ = false;
        // The peer closed, or the stop, the time limit or a shortage of
        // descriptors ended this waiting connection: nothing to answer.
        if (ec || deadline_.Expired()) co_return;
        buffer_.commit(n);
      }
      if (keptAlive) {
        deadline_.ExpireAfter(limits_.headerTimeout);
        place_.Set(SheddingQueue::State::Head);
      }
      if (!co_await ServeOne()) co_return;
    }
  }

  // Waits for the first bytes of a request holding no buffer (a waiting
  // connection costs its socket and little more), then moves them into one.
  Awaitable<std::size_t> ReadWhenReady(error_code& ec) {
    buffer_.shrink_to_fit();
    const std::size_t n = co_await socket_.async_read_some(asio::buffer(firstBytes_), AsValue(ec));
    if (ec) co_return 0;
    asio::buffer_copy(buffer_.prepare(n), asio::buffer(firstBytes_, n));
    co_return n;
  }

  // One request and its answer; false when the connection is to end.
  Awaitable<bool> ServeOne();
  Awaitable<ReadOutcome> ReadRequest(RequestParser& parser, MemoryCharge& charge);
  ReadOutcome Failed(const error_code& ec) const;

  Awaitable<void> Write(std::span<const asio::const_buffer> bytes, error_code& ec, AnswerHold* hold = nullptr);
  Awaitable<void> Refuse(int status);
  Awaitable<void> CloseGracefully();
  Awaitable<std::size_t> ReadSomeWithin(std::chrono::milliseconds wait, error_code& ec);

  // The drain has begun and this connection is part of it.
  bool Stopping() const { return drains_ ? loop_.stopping : loop_.forced; }

  // What the budget calls to close the answer's write about to begin, from
  // any thread: the write ends on its own loop, as a stalled one would. A
  // call that comes after that write has ended does nothing.
  std::function<void()> ClosingThisWrite() {
    return [weak = weak_from_this(), io = &loop_.io, write = ++writes_] {
      asio::post(*io, [weak, write] {
        const std::shared_ptr<Session> self = weak.lock();
        if (!self || self->writes_ != write) return;
        self->closedForRoom_ = true;
        error_code ignored;
        self->socket_.cancel(ignored);
      });
    };
  }

  // Returns the allocator's free memory when this loop's requests in flight
  // are all answers being written: they allocate nothing more.
  void ReturnFreedMemoryWhenOnlyWriting() {
    if (loop_.inFlight.load(std::memory_order_relaxed) == loop_.answersWriting) ReturnFreedMemory(loop_.io);
  }

  void OnDeadline() {
    error_code ignored;
    socket_.cancel(ignored);
  }

  void OnStop(bool force) {
    error_code ignored;
    if (force) {
      // An answer being made (on a listener that stays open through the
      // drain) still goes out; the connection closes after it.
      if (!answering_) socket_.close(ignored);
    } else if (idle_ && drains_) {
      socket_.cancel(ignored);
    }
  }

  void Shed() override {
    shed_ = true;
    error_code ignored;
    socket_.close(ignored);
  }

  Loop& loop_;
  tcp::socket socket_;
  std::shared_ptr<const Service> service_;
  std::shared_ptr<const Limits> bounds_;  // shared with the listener, which may end first
  const Limits& limits_;
  std::shared_ptr<ListenerMemory> memory_;
  Deadline deadline_;
  beast::flat_buffer buffer_;
  SheddingQueue::Place place_;
  std::string remote_;
  std::optional<core::IpAddress> peer_;
  std::string memoryClient_;            // the peer's key in the memory budget
  std::optional<RateFloor> sendFloor_;  // the current answer's
  std::string head_;
  std::array<char, kFirstRead> firstBytes_;
  std::uint64_t writes_ = 0;  // names the answer's write going on (see ClosingThisWrite)
  bool closedForRoom_ = false;
  bool idle_ = false;
  bool answering_ = false;  // the service has the request
  bool shed_ = false;
  bool drains_;
  ConnectionCount::Entry counted_;
  std::optional<Loop::Registration> stopHook_;
};

// The responder of one request on a session.
class Session::Answer final : public Responder {
 public:
  Answer(Session& session, unsigned version, bool keepAlive, bool headOnly)
      : session_(session), version_(version), keepAlive_(keepAlive), headOnly_(headOnly) {}

  Awaitable<int> Send(Response response) override {
    if (response.dropConnection) co_return response.status;
    kept_ = keepAlive_ && !response.closeConnection && !session_.Stopping();
    const bool sendsBody = BodyAllowed(response.status) && !headOnly_ && !response.body.empty();
    std::optional<AnswerHold> hold;
    if (sendsBody) {
      MatchHeldBody(response.body);
      hold.emplace(session_.memory_->budget, response.body.View().data(), response.body.size(),
                   session_.ClosingThisWrite());
      if (!hold->Begin(Deadline::Clock::now())) co_return co_await RefuseForMemory();
    }
    const WritingAnswer writing(session_);
    std::string& head = session_.head_;
    SerializeHead(response, version_, kept_, head);
    std::array<asio::const_buffer, 2> bytes{asio::buffer(head), asio::const_buffer()};
    if (sendsBody) bytes[1] = asio::buffer(response.body.View().data(), response.body.size());
    error_code ec;
    co_await session_.Write(bytes, ec, hold ? &*hold : nullptr);
    // A write that stalled past its time, or was closed to make room for
    // another answer, ends the connection without more ado: there is
    // nothing more to send, nobody to tell.
    if (ec == asio::error::timed_out) {
      ReportRefusal(session_.loop_.summaries, Refusal::kSlowReader, session_.remote_);
      co_return response.status;
    }
    if (ec) throw WriteFailure(ec);
    written_ = true;
    co_return response.status;
  }

  bool Written() const { return written_; }
  bool KeptAlive() const { return kept_; }

 private:
  // A long body is sent from the text of an equal one held, when there is
  // one. Making it took about its size, now free (its rows, its growth, a
  // copy dropped): worth returning while this loop only writes.
  void MatchHeldBody(AnswerBody& body) {
    if (body.size() < HeldBodies::kMatchedFrom) return;
    body = HeldBodies::Process().Match(std::move(body));
    NoteReleased(body.size());
  }

  // An answer being written, counted on its loop beside the requests in
  // flight (for the same listeners) for the allocator's trim.
  class WritingAnswer {
   public:
    explicit WritingAnswer(Session& session) : session_(session) {
      if (session_.drains_) ++session_.loop_.answersWriting;
      session_.ReturnFreedMemoryWhenOnlyWriting();
    }
    ~WritingAnswer() {
      if (session_.drains_) --session_.loop_.answersWriting;
      ++session_.writes_;  // a close for room coming late finds another write
    }
    WritingAnswer(const WritingAnswer&) = delete;
    WritingAnswer& operator=(const WritingAnswer&) = delete;

   private:
    Session& session_;
  };

  // An answer the listener has no room for is refused as a request over
  // the bound is; the connection ends after it.
  Awaitable<int> RefuseForMemory() {
    ReportRefusal(session_.loop_.summaries, Refusal::kMemory, session_.remote_);
    co_await session_.Refuse(503);
    kept_ = false;
    written_ = true;
    co_return 503;
  }

  Session& session_;
  unsigned version_;
  bool keepAlive_;
  bool headOnly_;  // a HEAD request: no body
  bool kept_ = false;
  bool written_ = false;
};

Awaitable<bool> Session::ServeOne() {
  RequestInFlight counted(loop_, drains_);
  // Until its head is complete a request is charged to its peer.
  MemoryCharge charge(memory_->budget, memoryClient_);
  std::optional<RequestParser> parser(std::in_place, limits_);
  const ReadOutcome outcome = co_await ReadRequest(*parser, charge);
  // The answer's rate is counted from its first write on.
  sendFloor_.reset();
  if (!outcome.read) {
    // What the refused request holds goes before the answer and the drain.
    parser.reset();
    buffer_ = MakeReadBuffer(limits_);
    NoteReleased(charge.Peak());
    charge.Set(0);
    if (outcome.status == 503 || outcome.status == 408) {
      ReportRefusal(loop_.summaries, outcome.status == 503 ? Refusal::kMemory : Refusal::kSlow, remote_);
    }
    if (outcome.status != 0) {
      co_await Refuse(outcome.status);
      counted.Finish();
      co_await CloseGracefully();
    }
    ReturnFreedMemoryWhenOnlyWriting();
    co_return false;
  }
  deadline_.Clear();
  place_.Set(SheddingQueue::State::Busy);
  Answer answer(*this, parser->Version(), parser->keep_alive(), parser->Get().method == "HEAD");
  parser->Get().remoteAddress = remote_;
  answering_ = true;
  co_await (*service_)(std::move(parser->Get()), answer);
  answering_ = false;
  parser.reset();
  ReleaseReadBuffer(buffer_);
  if (head_.capacity() > kKeptBuffer) std::string().swap(head_);
  NoteReleased(charge.Peak());
  charge.Set(0);
  counted.Finish();
  ReturnFreedMemoryWhenOnlyWriting();
  if (!answer.Written()) co_return false;  // dropped, or the write failed or stalled
  if (!answer.KeptAlive()) {
    co_await CloseGracefully();
    co_return false;
  }
  co_return true;
}

// Reads one request into `parser`, its head under the head's deadline (set
// by the caller), its body under the body's (renewed by every read that
// brings bytes), charging what it holds to the memory budget as it grows.
Awaitable<ReadOutcome> Session::ReadRequest(RequestParser& parser, MemoryCharge& charge) {
  parser.eager(true);
  bool inBody = false;
  // From the end of the head on, the body's bytes against the least rate.
  std::optional<RateFloor> bodyFloor;
  const auto bodyDeadline = [&] { return std::min(Deadline::Clock::now() + limits_.bodyTimeout, bodyFloor->Due()); };
  error_code ec;
  for (;;) {
    if (buffer_.size() != 0) {
      const std::size_t used = parser.put(buffer_.data(), ec);
      buffer_.consume(used);
      if (ec == http::error::need_more) {
        ec = {};
      } else if (ec) {
        co_return Failed(ec);
      }
      if (!charge.Set(buffer_.capacity() + parser.HeldBytes())) co_return ReadOutcome{false, 503};
      if (parser.is_done()) co_return ReadOutcome{true, 0};
      if (parser.is_header_done() && !inBody) {
        inBody = true;
        if (!ChargeToClient(*memory_, peer_, parser.Get().headers, parser.content_length().value_or(0), charge)) {
          co_return ReadOutcome{false, 503};
        }
        place_.Set(SheddingQueue::State::Busy);
        bodyFloor.emplace(limits_.minBodyRate, limits_.rateGrace, Deadline::Clock::now());
        bodyFloor->Moved(buffer_.size(), Deadline::Clock::now());
        deadline_.ExpireAt(bodyDeadline());
        if (buffer_.size() == 0 && WantsContinue(parser)) {
          static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
          const asio::const_buffer bytes(kContinue.data(), kContinue.size());
          co_await Write(std::span(&bytes, 1), ec);
          if (ec) co_return ReadOutcome{};
          deadline_.ExpireAt(bodyDeadline());
        }
      }
      if (used != 0 && buffer_.size() != 0) continue;
    }
    if (buffer_.size() >= buffer_.max_size()) co_return Failed(http::error::buffer_overflow);
    const std::size_t room = std::min<std::size_t>(std::max<std::size_t>(512, buffer_.capacity() - buffer_.size()),
                                                   std::min<std::size_t>(65536, buffer_.max_size() - buffer_.size()));
    const std::size_t n = co_await socket_.async_read_some(buffer_.prepare(room), AsValue(ec));
    if (ec) co_return Failed(ec);
    buffer_.commit(n);
    if (inBody) {
      bodyFloor->Moved(n, Deadline::Clock::now());
      deadline_.ExpireAt(bodyDeadline());
    }
  }
}

// What to do about a request that could not be read.
ReadOutcome Session::Failed(const error_code& ec) const {
  if (shed_) return {};
  if (deadline_.Expired()) return {false, 408};
  return {false, StatusForReadError(ec)};
}

// Writes all of `bytes`; a write that makes no progress for the send
// time-out, or that the peer reads slower than the least rate (over the
// answer, after its grace: see RateFloor), or that the budget closes to make
// room for another answer, is cancelled and fails with timed_out. What the
// peer takes is noted in the answer's `hold`.
Awaitable<void> Session::Write(std::span<const asio::const_buffer> bytes, error_code& ec, AnswerHold* hold) {
  if (!sendFloor_) sendFloor_.emplace(limits_.minSendRate, limits_.rateGrace, Deadline::Clock::now());
  const auto sendDeadline = [this] {
    return std::min(Deadline::Clock::now() + limits_.sendTimeout, sendFloor_->Due());
  };
  deadline_.ExpireAt(sendDeadline());
  std::size_t taken = 0;
  co_await asio::async_write(
      socket_, bytes,
      [&, this](const error_code& failure, std::size_t written) -> std::size_t {
        if (failure || closedForRoom_) return 0;
        const auto now = Deadline::Clock::now();
        sendFloor_->Moved(written - taken, now);
        if (hold != nullptr && written != taken) hold->Taken(written - taken, now);
        taken = written;
        deadline_.ExpireAt(sendDeadline());  // progress, or the first try
        return 65536;
      },
      AsValue(ec));
  if (deadline_.Expired() || closedForRoom_) ec = asio::error::timed_out;
  closedForRoom_ = false;
  deadline_.Clear();
}

// The answer to a request that could not be read; the connection ends after it.
Awaitable<void> Session::Refuse(int status) {
  Response response;
  response.status = status;
  response.headers.emplace_back("Content-Type", "text/plain; charset=utf-8");
  response.body = fmt::format("{} {}", status, ReasonPhrase(status));
  SerializeResponse(response, 11, false, false, head_);
  const asio::const_buffer bytes = asio::buffer(head_);
  error_code ec;
  co_await Write(std::span(&bytes, 1), ec);
}

// The peer may still be sending; reading what it sends for a short while
// before closing keeps the kernel from resetting the connection before the
// answer arrives.
Awaitable<void> Session::CloseGracefully() {
  error_code ec;
  socket_.shutdown(tcp::socket::shutdown_send, ec);
  place_.Set(SheddingQueue::State::Idle);
  const auto until = Deadline::Clock::now() + kDrainLimit;
  for (std::size_t drained = 0; drained < kDrainMax && Deadline::Clock::now() < until;) {
    const std::size_t n = co_await ReadSomeWithin(kDrainPause, ec);
    if (ec) break;
    drained += n;
  }
  socket_.close(ec);
}

// Reads into the buffer's spare room (what it reads is not kept), giving up
// after `wait` without data.
Awaitable<std::size_t> Session::ReadSomeWithin(std::chrono::milliseconds wait, error_code& ec) {
  deadline_.ExpireAfter(wait);
  const std::size_t n = co_await socket_.async_read_some(buffer_.prepare(kDrainRead), AsValue(ec));
  deadline_.Clear();
  co_return n;
}

}  // namespace

void StartSession(Loop& loop, tcp::socket socket, const tcp::endpoint& peer, std::shared_ptr<const Service> service,
                  std::shared_ptr<const Limits> limits, std::shared_ptr<ListenerMemory> memory,
                  ListenerClosing closing) {
  asio::co_spawn(loop.io,
                 Session::Run(std::make_shared<Session>(loop, std::move(socket), peer, std::move(service),
                                                        std::move(limits), std::move(memory), closing)),
                 asio::detached);
}

}  // namespace web
