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
  // One row at a time, in the order claimed; the claim takes a round's worth.
  cycle_.concurrency = 1;
  cycle_.idle = kPollInterval;
  cycle_.expiry = std::chrono::minutes(1);
  cycle_.claim = [this](std::size_t, std::chrono::milliseconds expiry, std::vector<dao::NotificationRow>& rows) {
    return claimDue(expiry, rows);
  };
  cycle_.run = [this](dao::NotificationRow row) { return deliver(std::move(row)); };
}

Sender::~Sender() { Stop(); }

void Sender::Start(background::Runner& runner) {
  if (names_.empty()) return;
  wake_ = std::make_unique<background::Signal>(runner.Loop());
  measure_ = std::make_unique<background::Signal>(runner.Loop());
  runner.Spawn(background::RunClaimCycle(cycle_, *wake_, stopping_));
  runner.Spawn(measureWaiting());
}

void Sender::Stop() {
  stopping_ = true;
  if (wake_) wake_->Notify();
  if (measure_) measure_->Notify();
  for (const std::unique_ptr<Channel>& channel : channels_) channel->Stop();
}

core::Awaitable<core::Error> Sender::claimDue(std::chrono::milliseconds expiry,
                                              std::vector<dao::NotificationRow>& rows) {
  // The database is away: looked at again after the interval.
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(expiry).count();
  co_return co_await dao::ClaimDueNotifications(names_, token_, kRowsPerRound, seconds, rows);
}

core::Awaitable<void> Sender::measureWaiting() {
  while (!stopping_) {
    co_await MeasureWaiting();
    co_await measure_->WaitFor(kPollInterval);
  }
}

core::Awaitable<void> Sender::deliver(dao::NotificationRow row) {
  const auto channel = byName_.find(row.Channel);
  if (channel == byName_.end()) co_return;  // only the rows of its own channels are claimed
  const Attempt attempt = co_await channel->second->Send(row);
  if (stopping_) co_return;  // ended by the stop, not by the receiver: the claim expires
  const bool delivered = attempt.failure.empty();
  const bool final = !delivered && (attempt.final || row.WindowOver == 1);
  metrics::ObserveNotificationTry(row.Channel, delivered ? "delivered" : final ? "failed" : "retry");
  core::Error err;
  if (delivered) {
    err = co_await dao::MarkNotificationDelivered(row.ID, token_);
  } else {
    const std::int64_t delay = RetryDelaySeconds(settings_.NotifyRetrySeconds, row.Attempts + 1);
    err = co_await dao::MarkNotificationAttemptFailed(row.ID, token_, attempt.failure, delay, final);
    if (final) logging::Printf("notification {} ({}) failed: {}", row.DeliveryId, row.Channel, attempt.failure);
  }
  if (err) logging::Printf("notification {}: marking failed: {}", row.DeliveryId, err.Message());
}

}  // namespace notify
