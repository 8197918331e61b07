/*
 * Calls a function once a movable point in time has passed, using one timer. Moving the deadline
 * later, or clearing it, leaves the pending wait alone; when that wait ends, Fired checks whether
 * to expire, wait again or do nothing.
 */
#include "web/deadline.hpp"

#include <boost/asio/steady_timer.hpp>

namespace web {

struct Deadline::State : std::enable_shared_from_this<State> {
  State(boost::asio::io_context& io, std::function<void()> expiry) : timer(io), onExpiry(std::move(expiry)) {}

  void Wait(Clock::time_point when) {
    waiting = true;
    waitingFor = when;
    const unsigned generation = ++generations;
    timer.expires_at(when);
    // The handler shares ownership of State, which therefore outlives the Deadline while a wait is
    // pending.
    timer.async_wait(
        [self = shared_from_this(), generation](const boost::system::error_code&) { self->Fired(generation); });
  }

  void Fired(unsigned generation) {
    if (generation != generations) return;  // a wait replaced by an earlier one
    waiting = false;
    if (!armed) return;
    // A deadline moved from second 10 to second 15 wakes at 10, finds itself early and waits until
    // 15.
    if (Clock::now() < at) {
      Wait(at);
      return;
    }
    armed = false;
    expired = true;
    if (onExpiry) onExpiry();
  }

  boost::asio::steady_timer timer;
  std::function<void()> onExpiry;
  Clock::time_point at{};
  Clock::time_point waitingFor{};
  unsigned generations = 0;
  bool armed = false;
  bool expired = false;
  bool waiting = false;
};

Deadline::Deadline(boost::asio::io_context& io, std::function<void()> onExpiry)
    : state_(std::make_shared<State>(io, std::move(onExpiry))) {}

Deadline::~Deadline() {
  // A handler already queued can still run after this; it finds armed false and returns.
  state_->armed = false;
  state_->onExpiry = nullptr;
  state_->timer.cancel();
}

void Deadline::ExpireAt(Clock::time_point at) {
  State& s = *state_;
  s.at = at;
  s.armed = true;
  s.expired = false;
  if (s.waiting && s.waitingFor <= at) return;
  s.Wait(at);
}

void Deadline::Clear() {
  state_->armed = false;
  state_->expired = false;
}

bool Deadline::Expired() const { return state_->expired; }

}  // namespace web
