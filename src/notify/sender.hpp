#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "dao/notifications.hpp"
#include "dao/notify_settings.hpp"
#include "outbound/fetcher.hpp"

namespace notify {

// Delivers the outbox's due rows on a thread of its own, away from the
// request loops: it claims rows (a claim lasts a minute, so a sender that
// dies lets go), sends each, and marks it delivered, or due again after a
// growing delay, or failed once its three days have passed. Delivery is at
// least once; the delivery id lets a receiver drop a repeat.
class Sender {
 public:
  explicit Sender(dao::notifyStruct settings);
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
  // The webhook's answer: empty on a 2xx, else why not.
  std::string postWebhook(const dao::NotificationRow& row);

  dao::notifyStruct settings_;
  std::vector<std::string> channels_;  // the channels this build can send
  std::string token_;                  // this sender's claims
  outbound::Fetcher fetcher_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace notify
