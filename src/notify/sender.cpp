#include "notify/sender.hpp"

#include <chrono>
#include <future>
#include <utility>

#include "dao/outbox.hpp"
#include "logging/logging.hpp"
#include "metrics/metrics.hpp"
#include "notify/retry.hpp"
#include "notify/waiting_gauge.hpp"
#include "notify/webhook.hpp"
#include "sql/run.hpp"

namespace notify {

namespace {

constexpr std::int64_t kRowsPerRound = 16;
// How often the outbox is looked at when it had nothing due.
constexpr std::chrono::seconds kPollInterval{1};

outbound::FetcherOptions fetcherOptions(const dao::notifyStruct& settings) {
  outbound::FetcherOptions options;
  options.maxInFlight = 1;
  // The owner names the webhook: any address, their own network's included.
  options.addressRule.allowAll = true;
  options.caFile = settings.NotifyCaFile;
  return options;
}

std::vector<std::string> sendableChannels(const dao::notifyStruct& settings) {
  std::vector<std::string> channels;
  // Mail rows wait in the outbox until this build can send mail.
  if (settings.Webhook()) channels.emplace_back(dao::kWebhookChannel);
  return channels;
}

std::string failureText(const outbound::FetchResult& result) {
  if (result.outcome == outbound::Outcome::kHttpStatus) return "HTTP status " + std::to_string(result.httpStatus);
  std::string text(outbound::OutcomeWord(result.outcome));
  if (!result.detail.empty()) text += ": " + result.detail;
  return text;
}

}  // namespace

Sender::Sender(dao::notifyStruct settings)
    : settings_(std::move(settings)),
      channels_(sendableChannels(settings_)),
      token_(dao::NewDeliveryId()),
      fetcher_(fetcherOptions(settings_)) {}

Sender::~Sender() { Stop(); }

void Sender::Start() {
  if (!channels_.empty()) thread_ = std::thread([this] { run(); });
}

void Sender::Stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  fetcher_.Stop();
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
  if (core::Error err = sql::RunSync(dao::ClaimDueNotifications(channels_, token_, kRowsPerRound, rows))) {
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
  const std::string failure = postWebhook(row);
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;  // ended by the stop, not by the receiver: the claim expires
  }
  const bool final = !failure.empty() && row.WindowOver == 1;
  metrics::ObserveNotificationTry(row.Channel, failure.empty() ? "delivered" : final ? "failed" : "retry");
  core::Error err;
  if (failure.empty()) {
    err = sql::RunSync(dao::MarkNotificationDelivered(row.ID, token_));
  } else {
    const std::int64_t delay = RetryDelaySeconds(settings_.NotifyRetrySeconds, row.Attempts + 1);
    err = sql::RunSync(dao::MarkNotificationAttemptFailed(row.ID, token_, failure, delay, final));
    if (final) logging::Printf("notification {} ({}) failed: {}", row.DeliveryId, row.Channel, failure);
  }
  if (err) logging::Printf("notification {}: marking failed: {}", row.DeliveryId, err.Message());
}

std::string Sender::postWebhook(const dao::NotificationRow& row) {
  std::promise<outbound::FetchResult> answered;
  std::future<outbound::FetchResult> answer = answered.get_future();
  fetcher_.Submit(WebhookRequest(settings_.WebhookUrl, settings_.WebhookSecret, row),
                  [&answered](outbound::FetchResult result) { answered.set_value(std::move(result)); });
  const outbound::FetchResult result = answer.get();
  return result.outcome == outbound::Outcome::kOk ? std::string() : failureText(result);
}

}  // namespace notify
