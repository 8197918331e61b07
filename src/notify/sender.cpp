#include "notify/sender.hpp"

#include <chrono>
#include <utility>

#include "dao/outbox.hpp"
#include "logging/logging.hpp"
#include "metrics/metrics.hpp"
#include "notify/mail_channel.hpp"
#include "notify/retry.hpp"
#include "notify/waiting_gauge.hpp"
#include "notify/webhook_channel.hpp"
#include "sql/run.hpp"

namespace notify {

namespace {

constexpr std::int64_t kRowsPerRound = 16;
// How often the outbox is looked at when it had nothing due.
constexpr std::chrono::seconds kPollInterval{1};

std::vector<std::unique_ptr<Channel>> channelsOf(const settings::notifyStruct& settings, MailTexts mailTexts) {
  std::vector<std::unique_ptr<Channel>> channels;
  if (settings.Webhook()) channels.push_back(std::make_unique<WebhookChannel>(settings));
  if (settings.Mail()) channels.push_back(std::make_unique<MailChannel>(settings, std::move(mailTexts)));
  return channels;
}

}  // namespace

Sender::Sender(settings::notifyStruct settings, MailTexts mailTexts)
    : settings_(std::move(settings)),
      channels_(channelsOf(settings_, std::move(mailTexts))),
      token_(dao::NewDeliveryId()) {
  for (const std::unique_ptr<Channel>& channel : channels_) {
    for (std::string& name : channel->Names()) {
      byName_.emplace(name, channel.get());
      names_.push_back(std::move(name));
    }
  }
}

Sender::~Sender() { Stop(); }

void Sender::Start() {
  if (!names_.empty()) thread_ = std::thread([this] { run(); });
}

void Sender::Stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (const std::unique_ptr<Channel>& channel : channels_) channel->Stop();
  if (thread_.joinable()) thread_.join();
}

void Sender::run() {
  std::unique_lock lock(mutex_);
  std::chrono::steady_clock::time_point measured{};
  while (!stopping_) {
    lock.unlock();
    const bool busy = sendDue();
    if (const auto now = std::chrono::steady_clock::now(); now - measured >= kPollInterval) {
      MeasureWaiting();
      measured = now;
    }
    lock.lock();
    if (!busy) wake_.wait_for(lock, kPollInterval, [this] { return stopping_; });
  }
}

bool Sender::sendDue() {
  std::vector<dao::NotificationRow> rows;
  if (core::Error err = sql::RunSync(dao::ClaimDueNotifications(names_, token_, kRowsPerRound, rows))) {
    return false;  // the database is away: looked at again after the interval
  }
  for (const dao::NotificationRow& row : rows) {
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return true;
    }
    deliver(row);
  }
  return !rows.empty();
}

void Sender::deliver(const dao::NotificationRow& row) {
  const auto channel = byName_.find(row.Channel);
  if (channel == byName_.end()) return;  // only the rows of its own channels are claimed
  const Attempt attempt = channel->second->Send(row);
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;  // ended by the stop, not by the receiver: the claim expires
  }
  const bool delivered = attempt.failure.empty();
  const bool final = !delivered && (attempt.final || row.WindowOver == 1);
  metrics::ObserveNotificationTry(row.Channel, delivered ? "delivered" : final ? "failed" : "retry");
  core::Error err;
  if (delivered) {
    err = sql::RunSync(dao::MarkNotificationDelivered(row.ID, token_));
  } else {
    const std::int64_t delay = RetryDelaySeconds(settings_.NotifyRetrySeconds, row.Attempts + 1);
    err = sql::RunSync(dao::MarkNotificationAttemptFailed(row.ID, token_, attempt.failure, delay, final));
    if (final) logging::Printf("notification {} ({}) failed: {}", row.DeliveryId, row.Channel, attempt.failure);
  }
  if (err) logging::Printf("notification {}: marking failed: {}", row.DeliveryId, err.Message());
}

}  // namespace notify
