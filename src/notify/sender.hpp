#pragma once

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "background/claim_cycle.hpp"
#include "background/runner.hpp"
#include "background/signal.hpp"
#include "dao/notifications.hpp"
#include "notify/channel.hpp"
#include "notify/mail_templates.hpp"
#include "notify/receiver_pause.hpp"
#include "settings/notify_section.hpp"

namespace notify {

// Delivers the outbox's due rows on the background runner, away from the
// request loops: it claims rows (a claim lasts a minute, so a sender that
// dies lets go), sends each on its channel, and marks it delivered, or due
// again after a growing delay, or failed once its three days have passed
// (or at once when no later try can succeed). At most `notify_concurrency`
// rows are in flight, one of a link at a time. A receiver that cannot be
// reached is paused for `notify_retry_seconds` (see ReceiverPause): its rows
// keep their tries and their time meanwhile, and its first delivery after
// the pause makes them all due. Delivery is at least once; the delivery id
// lets a receiver drop a repeat. Once a second it reads what waits into the
// metrics.
class Sender {
 public:
  // `mailTexts`: the texts of the events mailed.
  Sender(settings::notifyStruct settings, MailTexts mailTexts);
  ~Sender();

  Sender(const Sender&) = delete;
  Sender& operator=(const Sender&) = delete;

  void Start(background::Runner& runner);
  // Ends the sends in flight and the claiming; a claim it holds expires.
  // Quick, safe from any thread.
  void Stop();

 private:
  // A channel and the outbox channels it sends, with its receiver's pause.
  struct receiver {
    std::unique_ptr<Channel> channel;
    std::vector<std::string> names;
    ReceiverPause pause;
  };

  core::Awaitable<core::Error> claimDue(std::size_t room, std::chrono::milliseconds expiry,
                                        std::vector<dao::NotificationRow>& rows);
  core::Awaitable<void> deliver(dao::NotificationRow row);
  core::Awaitable<void> record(const dao::NotificationRow& row, const Attempt& attempt);
  core::Awaitable<void> measureWaiting();

  settings::notifyStruct settings_;
  std::vector<receiver> receivers_;                       // on the runner's loop, once started
  std::map<std::string, receiver*, std::less<>> byName_;  // each outbox channel's
  std::string token_;                                     // this sender's claims
  background::ClaimCycle<dao::NotificationRow> cycle_;
  std::unique_ptr<background::Signal> wake_;     // on the runner's loop, once started
  std::unique_ptr<background::Signal> measure_;  // the gauges' own wait
  std::atomic<bool> stopping_ = false;
};

}  // namespace notify
