#include "server/health.hpp"

#include <memory>
#include <optional>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "dao/health.hpp"

namespace server {

namespace {

struct probe {
  explicit probe(const boost::asio::any_io_executor& executor) : deadline(executor) {}
  std::optional<bool> reachable;
  boost::asio::steady_timer deadline;
};

// The round trip; its state is held by value, apart from the caller's frame.
core::Awaitable<void> pingInto(std::shared_ptr<probe> state) {
  const bool reachable = !(co_await dao::PingDatabase());
  state->reachable = reachable;
  state->deadline.cancel();
}

}  // namespace

core::Awaitable<bool> DatabaseReachable(std::chrono::milliseconds bound) {
  const auto executor = co_await boost::asio::this_coro::executor;
  auto state = std::make_shared<probe>(executor);
  state->deadline.expires_after(bound);
  // The round trip runs beside the wait; whichever ends first decides.
  boost::asio::co_spawn(executor, pingInto(state), boost::asio::detached);
  if (!state->reachable) {
    boost::system::error_code ec;
    co_await state->deadline.async_wait(boost::asio::redirect_error(boost::asio::use_awaitable, ec));
  }
  co_return state->reachable.value_or(false);
}

}  // namespace server
