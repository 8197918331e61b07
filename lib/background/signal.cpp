/*
 * Ends a timed wait early by cancelling its timer, on the loop's thread, with a flag for
 * notifications between waits.
 */
#include "background/signal.hpp"

#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace background {

core::Awaitable<void> Signal::WaitFor(std::chrono::steady_clock::duration longest) {
  if (notified_) {
    notified_ = false;
    co_return;
  }
  timer_.expires_after(longest);
  boost::system::error_code cancelled;
  co_await timer_.async_wait(boost::asio::redirect_error(boost::asio::use_awaitable, cancelled));
  // Clears the flag of the notification that ended this wait, or the next wait would return at
  // once.
  notified_ = false;
}

void Signal::Notify() {
  boost::asio::post(loop_, [this] {
    notified_ = true;
    timer_.cancel();
  });
}

}  // namespace background
