#pragma once

#include <future>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dao/notifications.hpp"

namespace notify {

// What came of one try at an outbox row.
struct Attempt {
  std::string failure;  // empty: delivered
  bool final = false;   // failed for good now, however young the row

  static Attempt Delivered() { return {}; }
  static Attempt Retry(std::string why) { return {std::move(why), false}; }
  static Attempt Failed(std::string why) { return {std::move(why), true}; }
};

// A way out for the outbox's rows: the webhook, the mail.
class Channel {
 public:
  virtual ~Channel() = default;

  // The outbox channels whose rows it sends.
  virtual std::vector<std::string> Names() const = 0;
  // Sends the row; returns when it is done, on the sender's thread.
  virtual Attempt Send(const dao::NotificationRow& row) = 0;
  // From another thread: ends a send in flight, and every later one, at once.
  virtual void Stop() = 0;
};

// Hands `request` to `client` (a fetcher or a mailer) and waits for its result.
template <typename Result, typename Client, typename Request>
Result SubmitAndWait(Client& client, Request request) {
  auto answered = std::make_shared<std::promise<Result>>();
  std::future<Result> answer = answered->get_future();
  client.Submit(std::move(request), [answered](Result result) { answered->set_value(std::move(result)); });
  return answer.get();
}

}  // namespace notify
