#include "sql/socket_wait.hpp"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "sql/run.hpp"

namespace sql {

namespace {

namespace asio = boost::asio;
using Descriptor = asio::posix::stream_descriptor;
using Milliseconds = std::chrono::milliseconds;

constexpr int kSocketEvents = MYSQL_WAIT_READ | MYSQL_WAIT_WRITE | MYSQL_WAIT_EXCEPT;

const asio::execution_context& ContextOf(const asio::any_io_executor& executor) {
  return asio::query(executor, asio::execution::context);
}

// The events that were ready, limited to those asked for; every asked one
// when poll cannot tell (the library then finds the error itself).
int ReadyEvents(short revents, int status) {
  int ready = 0;
  if (revents & (POLLIN | POLLHUP | POLLERR)) ready |= MYSQL_WAIT_READ;
  if (revents & (POLLOUT | POLLHUP | POLLERR)) ready |= MYSQL_WAIT_WRITE;
  if (revents & POLLPRI) ready |= MYSQL_WAIT_EXCEPT;
  ready &= status;
  return ready != 0 ? ready : status & kSocketEvents;
}

int WaitWithPoll(MYSQL* mysql, int status) {
  pollfd entry{mysql_get_socket(mysql), 0, 0};
  if (status & MYSQL_WAIT_READ) entry.events |= POLLIN;
  if (status & MYSQL_WAIT_WRITE) entry.events |= POLLOUT;
  if (status & MYSQL_WAIT_EXCEPT) entry.events |= POLLPRI;
  const bool timed = (status & MYSQL_WAIT_TIMEOUT) != 0;
  const auto deadline = std::chrono::steady_clock::now() + Milliseconds(mysql_get_timeout_value_ms(mysql));
  for (;;) {
    int timeout = -1;
    if (timed) {
      const auto left = std::chrono::ceil<Milliseconds>(deadline - std::chrono::steady_clock::now());
      timeout = left.count() > 0 ? static_cast<int>(left.count()) : 0;
    }
    const int rc = poll(&entry, 1, timeout);
    if (rc < 0 && errno == EINTR) continue;
    if (rc == 0) return MYSQL_WAIT_TIMEOUT;
    if (rc < 0) return status & kSocketEvents;
    return ReadyEvents(entry.revents, status);
  }
}

}  // namespace

// Cancels a socket wait when its time is up: one timer for every wait on the
// registration. Shared with the timer's handlers, which may already be
// queued when a wait ends for another reason; each knows the wait it was
// set for, and the loop runs on one thread, so a wait's end is noted before
// such a handler runs.
struct SocketWait::Alarm {
  explicit Alarm(const asio::any_io_executor& executor) : timer(executor) {}
  asio::steady_timer timer;
  Descriptor* socket = nullptr;  // the wait's, while it waits
  std::uint64_t round = 0;       // counts the timed waits
  bool rang = false;
};

namespace {

// Sets the alarm's timer for a wait of `timeoutMs` on `socket`.
void Arm(const std::shared_ptr<SocketWait::Alarm>& alarm, Descriptor& socket, unsigned timeoutMs) {
  alarm->socket = &socket;
  alarm->rang = false;
  const std::uint64_t round = ++alarm->round;
  alarm->timer.expires_after(Milliseconds(timeoutMs));
  alarm->timer.async_wait([alarm, round](const boost::system::error_code& error) {
    if (error || alarm->round != round || alarm->socket == nullptr) return;
    alarm->rang = true;
    alarm->socket->cancel();
  });
}

core::Awaitable<int> WaitOnLoop(Descriptor& socket, std::shared_ptr<SocketWait::Alarm> alarm, int status,
                                unsigned timeoutMs) {
  using Base = asio::posix::descriptor_base;
  Base::wait_type type = Base::wait_read;
  int ready = MYSQL_WAIT_READ;
  if (status & MYSQL_WAIT_WRITE) {
    type = Base::wait_write;
    ready = MYSQL_WAIT_WRITE;
  } else if (!(status & MYSQL_WAIT_READ) && (status & MYSQL_WAIT_EXCEPT)) {
    type = Base::wait_error;
    ready = MYSQL_WAIT_EXCEPT;
  }
  const bool timed = (status & MYSQL_WAIT_TIMEOUT) != 0;
  if (timed) Arm(alarm, socket, timeoutMs);
  boost::system::error_code error;  // a failed wait: the library's next call sees why
  co_await socket.async_wait(type, asio::redirect_error(asio::use_awaitable, error));
  if (timed) {
    alarm->socket = nullptr;
    alarm->timer.cancel();
    if (alarm->rang) co_return MYSQL_WAIT_TIMEOUT;
  }
  co_return ready;
}

// Registrations given up at process exit, kept reachable so that they are
// neither destroyed (their loops are gone) nor reported as leaks.
void KeepForever(std::unique_ptr<Descriptor> socket, std::shared_ptr<SocketWait::Alarm> alarm) {
  static std::mutex mutex;
  static auto* kept = new std::vector<std::pair<std::unique_ptr<Descriptor>, std::shared_ptr<SocketWait::Alarm>>>;
  std::lock_guard lock(mutex);
  kept->emplace_back(std::move(socket), std::move(alarm));
}

}  // namespace

SocketWait::~SocketWait() = default;

void SocketWait::Place(const asio::any_io_executor& executor, MYSQL* mysql) {
  const asio::execution_context& context = ContextOf(executor);
  if (detail::IsBlocking(context)) {
    Unregister();
    return;
  }
  Follow(mysql);
  const int fd = mysql_get_socket(mysql);
  if (fd < 0) return;
  if (socket_ && loop_ == &context) return;
  Unregister();
  const int copy = dup(fd);
  if (copy < 0) return;  // out of descriptors: this connection waits with poll()
  socket_ = std::make_unique<Descriptor>(executor, copy);
  alarm_ = std::make_shared<Alarm>(executor);
  executor_ = executor;
  loop_ = &context;
  source_ = fd;
}

core::Awaitable<void> SocketWait::Attach(MYSQL* mysql) { Place(co_await asio::this_coro::executor, mysql); }

core::Awaitable<int> SocketWait::Wait(MYSQL* mysql, int status) {
  Place(co_await asio::this_coro::executor, mysql);
  if (!socket_) co_return WaitWithPoll(mysql, status);
  co_return co_await WaitOnLoop(*socket_, alarm_, status, mysql_get_timeout_value_ms(mysql));
}

void SocketWait::Follow(MYSQL* mysql) {
  if (socket_ && mysql_get_socket(mysql) != source_) Unregister();
}

void SocketWait::Abandon() {
  if (!socket_) return;
  close(socket_->native_handle());  // the socket itself; the loop's record of it stays
  KeepForever(std::move(socket_), std::move(alarm_));
}

}  // namespace sql
