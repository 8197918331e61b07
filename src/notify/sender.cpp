/*
 * Moves outbox rows from claim to result. The claim cycle calls claimDue for rows and deliver for
 * each of them; deliver sends on the channel found by the row's name, feeds the receiver's pause
 * and lets record write the result back. Claiming, releasing and marking all pass token_, drawn
 * once per Sender. A second loop refreshes the waiting figures. Start spawns both loops on the
 * runner, and Stop sets stopping_, wakes them and stops the channels.
 */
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
    : settings_(std::move(settings)), token_(dao::NewDeliveryId()) {
  const auto pauseLength = std::chrono::seconds(settings_.NotifyRetrySeconds);
  for (std::unique_ptr<Channel>& channel : channelsOf(settings_, std::move(mailTexts))) {
    std::vector<std::string> names = channel->Names();
    receivers_.push_back({std::move(channel), std::move(names), ReceiverPause(pauseLength)});
  }
  // Pointers into receivers_ are taken only now, because push_back above may move the elements.
  // The vector must not grow after this loop, or byName_ would dangle.
  for (receiver& r : receivers_) {
    for (const std::string& name : r.names) byName_.emplace(name, &r);
  }
  // Each claim takes no more rows than there is room for: a row claimed
  // waits for no other row's try.
  cycle_.concurrency = static_cast<std::size_t>(settings_.NotifyConcurrency);
  cycle_.idle = kPollInterval;
  cycle_.expiry = std::chrono::minutes(1);
  // Both lambdas hold `this`, which stays valid while the Sender lives because it can be neither
  // copied nor moved.
  cycle_.claim = [this](std::size_t room, std::chrono::milliseconds expiry, std::vector<dao::NotificationRow>& rows) {
    return claimDue(room, expiry, rows);
  };
  cycle_.run = [this](dao::NotificationRow row) { return deliver(std::move(row)); };
}

Sender::~Sender() { Stop(); }

void Sender::Start(background::Runner& runner) {
  // Without a configured channel nothing is spawned and both signals stay null, which is why Stop
  // tests them.
  if (byName_.empty()) return;
  // Both signals must exist before the loops that wait on them are spawned.
  wake_ = std::make_unique<background::Signal>(runner.Loop());
  measure_ = std::make_unique<background::Signal>(runner.Loop());
  runner.Spawn(background::RunClaimCycle(cycle_, *wake_, stopping_));
  runner.Spawn(measureWaiting());
}

void Sender::Stop() {
  // Set before the wake-ups, so that a loop woken by them finds it true. deliver reads it too, to
  // discard the result of a send that was cut short.
  stopping_ = true;
  if (wake_) wake_->Notify();
  if (measure_) measure_->Notify();
  for (const receiver& r : receivers_) r.channel->Stop();
}

core::Awaitable<core::Error> Sender::claimDue(std::size_t room, std::chrono::milliseconds expiry,
                                              std::vector<dao::NotificationRow>& rows) {
  // The rows of a paused receiver are left as they are.
  const auto now = ReceiverPause::Clock::now();
  std::vector<std::string> open;
  for (const receiver& r : receivers_) {
    if (!r.pause.Paused(now)) open.insert(open.end(), r.names.begin(), r.names.end());
  }
  // The database is away: looked at again after the interval.
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(expiry).count();
  co_return co_await dao::ClaimDueNotifications(open, token_, static_cast<std::int64_t>(room), seconds, rows);
}

// Measures once before the first wait. Stop notifies measure_, so the loop does not sit out the
// rest of its interval.
core::Awaitable<void> Sender::measureWaiting() {
  while (!stopping_) {
    co_await MeasureWaiting();
    co_await measure_->WaitFor(kPollInterval);
  }
}

// The row is taken by value so that it lives in the coroutine's frame across the awaits; Send and
// record only borrow it.
core::Awaitable<void> Sender::deliver(dao::NotificationRow row) {
  const auto found = byName_.find(row.Channel);
  if (found == byName_.end()) co_return;  // only the rows of its own channels are claimed
  receiver& to = *found->second;
  if (to.pause.Paused(ReceiverPause::Clock::now())) {
    // Claimed just before the pause began: it waits on as if never claimed.
    if (core::Error err = co_await dao::ReleaseNotification(row.ID, token_)) {
      logging::Printf("notification {}: releasing failed: {}", row.DeliveryId, err.Message());
    }
    co_return;
  }
  const Attempt attempt = co_await to.channel->Send(row);
  if (stopping_) co_return;  // ended by the stop, not by the receiver: the claim expires
  // An attempt without an outcome leaves the pause alone. The pause is updated before the database
  // is awaited, so claims and deliveries running meanwhile already see it.
  const bool resumed = attempt.outcome && to.pause.Record(*attempt.outcome, ReceiverPause::Clock::now());
  co_await record(row, attempt);
  if (resumed) {
    // The names cover every outbox channel of this receiver: one delivered owner mail also makes
    // the applicants' waiting mail due when both are on.
    if (core::Error err = co_await dao::MakeWaitingNotificationsDue(to.names)) {
      logging::Printf("notification {}: making the waiting rows due failed: {}", row.DeliveryId, err.Message());
    }
  }
}

core::Awaitable<void> Sender::record(const dao::NotificationRow& row, const Attempt& attempt) {
  const bool delivered = attempt.failure.empty();
  // A failure ends the row when the channel called it final or the row's window is over; otherwise
  // the row gets another try.
  const bool final = !delivered && (attempt.final || row.WindowOver == 1);
  metrics::ObserveNotificationTry(row.Channel, delivered ? "delivered" : final ? "failed" : "retry");
  core::Error err;
  if (delivered) {
    err = co_await dao::MarkNotificationDelivered(row.ID, token_);
  } else {
    // Attempts is taken as the failures before this one, hence the + 1. With a first wait of 60
    // seconds, Attempts 0 gives 60, 1 gives 120 and 3 gives 480.
    const std::int64_t delay = RetryDelaySeconds(settings_.NotifyRetrySeconds, row.Attempts + 1);
    err = co_await dao::MarkNotificationAttemptFailed(row.ID, token_, attempt.failure, delay, final);
    if (final) logging::Printf("notification {} ({}) failed: {}", row.DeliveryId, row.Channel, attempt.failure);
  }
  if (err) logging::Printf("notification {}: marking failed: {}", row.DeliveryId, err.Message());
}

}  // namespace notify
