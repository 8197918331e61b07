#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include <boost/asio/io_context.hpp>

namespace web {

// A time limit on what a connection waits for. When it passes, `onExpiry`
// runs on the loop's thread (the connection cancels its socket operation
// there). Moving the limit later costs no timer operation: the wait in
// flight fires at the old time and waits again for the new one.
class Deadline {
 public:
  using Clock = std::chrono::steady_clock;

  Deadline(boost::asio::io_context& io, std::function<void()> onExpiry);
  // Cancels the wait in flight; `onExpiry` is not called any more.
  ~Deadline();
  Deadline(const Deadline&) = delete;
  Deadline& operator=(const Deadline&) = delete;

  void ExpireAt(Clock::time_point at);
  void ExpireAfter(Clock::duration wait) { ExpireAt(Clock::now() + wait); }
  // No limit until the next ExpireAt.
  void Clear();
  // The limit passed (and `onExpiry` ran) since it was last set.
  bool Expired() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace web
