#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/await_callback.hpp"
#include "core/awaitable.hpp"
#include "dao/notifications.hpp"
#include "outbound/fetch.hpp"

namespace notify {

// What came of one try at an outbox row.
struct Attempt {
  std::string failure;  // empty: delivered
  bool final = false;   // failed for good now, however young the row
  // What the receiver did; none when the try ended before reaching it.
  std::optional<outbound::Outcome> outcome;

  // The receiver's `outcome`; `failure` says why when it is not a delivery.
  static Attempt Sent(outbound::Outcome outcome, std::string failure) {
    if (outcome == outbound::Outcome::kOk) return {{}, false, outcome};
    return {std::move(failure), false, outcome};
  }
  static Attempt Retry(std::string why) { return {std::move(why), false, std::nullopt}; }
  static Attempt Failed(std::string why) { return {std::move(why), true, std::nullopt}; }
};

// A way out for the outbox's rows: the webhook, the mail.
class Channel {
 public:
  virtual ~Channel() = default;

  // The outbox channels whose rows it sends.
  virtual std::vector<std::string> Names() const = 0;
  // Sends the row; the awaiting loop is free until it is done.
  virtual core::Awaitable<Attempt> Send(const dao::NotificationRow& row) = 0;
  // From another thread: ends a send in flight, and every later one, at once.
  virtual void Stop() = 0;
};

// Hands `request` to `client` (a fetcher or a mailer) and awaits its result.
template <typename Result, typename Client, typename Request>
core::Awaitable<Result> Submitted(Client& client, Request request) {
  co_return co_await core::AwaitCallback<Result>(
      [&](auto done) { client.Submit(std::move(request), std::move(done)); });
}

}  // namespace notify
