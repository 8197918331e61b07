#include "web/listener.hpp"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <fmt/format.h>

#include "logging/logging.hpp"
#include "web/accepted_socket.hpp"
#include "web/as_value.hpp"
#include "web/descriptors.hpp"
#include "web/listening_socket.hpp"
#include "web/loop_choice.hpp"
#include "web/loop.hpp"
#include "web/loops.hpp"
#include "web/request_memory.hpp"
#include "web/session.hpp"
#include "web/shedding.hpp"
#include "web/shortage_lines.hpp"

namespace web {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using boost::system::error_code;
using namespace std::chrono_literals;

namespace {

bool OutOfDescriptors(const error_code& ec) {
  return ec == asio::error::no_descriptors || ec == error_code(ENFILE, boost::system::system_category());
}

bool TemporaryAcceptFailure(const error_code& ec) {
  return OutOfDescriptors(ec) || ec == asio::error::no_buffer_space || ec == asio::error::no_memory ||
         ec == asio::error::connection_aborted || ec == asio::error::interrupted || ec == asio::error::try_again;
}

// Closes one connection (see SheddingQueue) on the loop, among `loops`, that
// has the most that can be closed, when it is not `own`: on that loop's
// thread, soon. False when no other loop has any.
bool CloseOneElsewhere(Loops& loops, const Loop& own, std::string_view cause) {
  Loop* most = nullptr;
  for (std::size_t i = 0; i < loops.Count(); ++i) {
    Loop* other = &loops.At(i);
    if (other != &own && other->shedding.Closable() != 0 &&
        (most == nullptr || other->shedding.Closable() > most->shedding.Closable())) {
      most = other;
    }
  }
  if (most == nullptr) return false;
  asio::post(most->io, [&loops, most, cause = std::string(cause)] {
    const SheddingQueue::Shed shed = most->shedding.Close(1);
    if (shed.Total() != 0) ReportShortage(most->summaries, cause, shed, false, loops.ConnectionsOpen());
  });
  return true;
}

// Chooses, for each connection a listener accepts on any loop, the loop that
// carries the fewest connections, counting those on their way to it. The
// choice is made under a lock and the chosen loop's `arriving` raised inside
// it, so that loops accepting at the same moment do not all pick one loop.
class LoopChooser {
 public:
  explicit LoopChooser(Loops& loops) : loops_(loops) {}

  // The chosen loop, its `arriving` raised by one: lowered once the
  // connection is counted there.
  Loop& Choose(const Loop& own) {
    const std::lock_guard<std::mutex> lock(mutex_);
    loads_.clear();
    std::size_t ownIndex = 0;
    for (std::size_t i = 0; i < loops_.Count(); ++i) {
      Loop& each = loops_.At(i);
      if (&each == &own) ownIndex = i;
      // Read first: a connection no longer arriving is already counted.
      const long arriving = each.arriving.load(std::memory_order_acquire);
      loads_.push_back(arriving + each.connections.All());
    }
    Loop& chosen = loops_.At(FewestConnections(loads_, ownIndex));
    chosen.arriving.fetch_add(1, std::memory_order_relaxed);
    return chosen;
  }

 private:
  Loops& loops_;
  std::mutex mutex_;
  std::vector<long> loads_;
};

// Begins a connection accepted on another loop on `target`, on its thread;
// closes it when that loop has stopped what the connection's listener stops.
void HandOver(Loop& target, tcp::socket socket, const tcp::endpoint& peer, std::shared_ptr<const Service> service,
              std::shared_ptr<const Limits> limits, std::shared_ptr<ListenerMemory> memory, ListenerClosing closing) {
  asio::post(target.io, [&target, socket = std::move(socket), peer, service = std::move(service),
                         limits = std::move(limits), memory = std::move(memory), closing]() mutable {
    if (target.forced || (closing == ListenerClosing::kAtStop && target.stopping)) {
      error_code ignored;
      socket.close(ignored);
    } else {
      StartSession(target, std::move(socket), peer, std::move(service), std::move(limits), std::move(memory), closing);
    }
    target.arriving.fetch_sub(1, std::memory_order_release);
  });
}

// Accepts on one loop's copy of the listening socket until the loop stops
// (or, for a listener that stays open through the drain, until the stop's
// forced end).
// When descriptors run short it closes idle and incomplete connections to
// serve new ones (see SheddingQueue): the loop's own, else another loop's.
// Each connection goes to the loop with the fewest (see LoopChooser): the
// loops woken for one connection are not the ones to carry it.
Awaitable<void> AcceptOn(Loop& loop, tcp protocol, int fd, std::shared_ptr<const Service> service,
                         std::shared_ptr<const Limits> limits, std::shared_ptr<ListenerMemory> memory, Loops& loops,
                         std::shared_ptr<LoopChooser> chooser, std::string address, ListenerClosing closing) {
  tcp::acceptor acceptor(loop.io);
  error_code ec;
  acceptor.assign(protocol, fd, ec);
  if (!ec) acceptor.non_blocking(true, ec);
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
    co_await acceptor.async_wait(tcp::acceptor::wait_read, AsValue(ec));
    if (closed()) break;
    Loop* target = &loop;
    std::optional<tcp::socket> socket;
    tcp::endpoint peer;
    if (!ec) {
      // Accepted before the choice, so that only the loop that got the
      // connection chooses where it goes (a loop woken for it in vain must
      // not count it as arriving anywhere).
      const int fd = AcceptNonBlocking(acceptor.native_handle(), peer);
      ec = fd < 0 ? error_code(errno, boost::system::system_category()) : error_code();
      // Another loop took the connection this one was woken for.
      if (ec == asio::error::would_block || ec == asio::error::try_again) continue;
      if (!ec) {
        target = &chooser->Choose(loop);
        socket.emplace(target->io);
        AdoptNonBlocking(*socket, protocol, fd, ec);
        if (ec) {
          ::close(fd);
          target->arriving.fetch_sub(1, std::memory_order_relaxed);
        }
      }
    }
    if (ec && OutOfDescriptors(ec)) {
      const std::string cause = fmt::format("accept: {}", ec.message());
      const SheddingQueue::Shed shed = loop.shedding.Close(1);
      if (shed.Total() == 0 && CloseOneElsewhere(loops, loop, cause)) {
        pause.expires_after(1ms);  // until the other loop has closed one
        co_await pause.async_wait(AsValue(ec));
        continue;
      }
      const bool refused = shed.Total() == 0 && AcceptAndClose(acceptor.native_handle());
      ReportShortage(loop.summaries, cause, shed, refused, loops.ConnectionsOpen());
      if (shed.Total() != 0 || refused) continue;
    }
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
    if (NearDescriptorLimit(loops.ConnectionsOpen())) {
      static constexpr std::string_view kNear = "connections near the descriptor limit";
      const SheddingQueue::Shed shed = loop.shedding.Close(1);
      if (shed.Total() != 0) {
        ReportShortage(loop.summaries, kNear, shed, false, loops.ConnectionsOpen());
      } else {
        CloseOneElsewhere(loops, loop, kNear);
      }
    }
    if (target == &loop) {
      StartSession(loop, std::move(*socket), peer, service, limits, memory, closing);
      loop.arriving.fetch_sub(1, std::memory_order_release);
    } else {
      HandOver(*target, std::move(*socket), peer, service, limits, memory, closing);
    }
  }
}

}  // namespace

core::Error Listen(Loops& loops, std::string_view address, Service service, const Limits& limits,
                   std::optional<core::AddressSet> trustedProxies, std::uint16_t* boundPort, ListenerClosing closing) {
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
  NoteDescriptorLimit(loops.ConnectionsOpen());
  auto shared = std::make_shared<const Service>(std::move(service));
  auto bounds = std::make_shared<const Limits>(limits);
  auto chooser = std::make_shared<LoopChooser>(loops);
  auto memory = std::make_shared<ListenerMemory>(limits.maxRequestMemory, limits.clientMemoryShare, limits.minSendRate,
                                                 std::move(trustedProxies));
  for (std::size_t i = 0; i < loops.Count(); ++i) {
    Loop& loop = loops.At(i);
    asio::co_spawn(loop.io,
                   AcceptOn(loop, local.protocol(), copies[i], shared, bounds, memory, loops, chooser,
                            std::string(address), closing),
                   asio::detached);
  }
  return {};
}

}  // namespace web
