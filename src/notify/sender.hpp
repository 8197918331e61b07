#pragma once

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "dao/notifications.hpp"
#include "settings/notify_section.hpp"
#include "notify/channel.hpp"
#include "notify/mail_templates.hpp"

namespace notify {

// Delivers the outbox's due rows on a thread of its own, away from the
// request loops: it claims rows (a claim lasts a minute, so a sender that
// dies lets go), sends each on its channel, and marks it delivered, or due
// again after a growing delay, or failed once its three days have passed
// (or at once when no later try can succeed). Delivery is at least once; the
// delivery id lets a receiver drop a repeat.
class Sender {
 public:
  // `mailTexts`: the texts of the events mailed (LoadMailTemplates).
  Sender(settings::notifyStruct settings, MailTexts mailTexts);
  ~Sender();  // stops

  Sender(const Sender&) = delete;
  Sender& operator=(const Sender&) = delete;

  void Start();
  // Ends the thread after the row in hand; a claim it holds expires.
  void Stop();

 private:
  void run();
  // One round: the rows claimed, each sent and marked; whether there were any.
  bool sendDue();
  void deliver(const dao::NotificationRow& row);

  settings::notifyStruct settings_;
  std::vector<std::unique_ptr<Channel>> channels_;
  std::map<std::string, Channel*, std::less<>> byName_;  // each outbox channel's
  std::vector<std::string> names_;                       // the outbox channels sent
  std::string token_;                                    // this sender's claims
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace notify
