/*
 * Sends each row it is given as one webhook POST through its own fetcher and turns the fetch
 * result into an Attempt.
 */
#include "notify/webhook_channel.hpp"

#include "dao/outbox.hpp"
#include "notify/webhook.hpp"

namespace notify {

namespace {

outbound::FetcherOptions fetcherOptions(const settings::notifyStruct& settings) {
  outbound::FetcherOptions options;
  // The same setting bounds the sender's rows in flight, so the fetcher has room for each row
  // handed to it.
  options.maxInFlight = static_cast<std::size_t>(settings.NotifyConcurrency);
  // The owner names the webhook: any address, their own network's included.
  options.addressRule.allowAll = true;
  options.caFile = settings.NotifyCaFile;
  return options;
}

std::string failureText(const outbound::FetchResult& result) {
  // For a status the number replaces the outcome's word and detail, as in "HTTP status 503".
  if (result.outcome == outbound::Outcome::kHttpStatus) return "HTTP status " + std::to_string(result.httpStatus);
  std::string text(outbound::OutcomeWord(result.outcome));
  if (!result.detail.empty()) text += ": " + result.detail;
  return text;
}

}  // namespace

WebhookChannel::WebhookChannel(const settings::notifyStruct& settings)
    : url_(settings.WebhookUrl), secret_(settings.WebhookSecret), fetcher_(fetcherOptions(settings)) {}

std::vector<std::string> WebhookChannel::Names() const { return {std::string(dao::kWebhookChannel)}; }

core::Awaitable<Attempt> WebhookChannel::Send(const dao::NotificationRow& row) {
  const auto result = co_await Submitted<outbound::FetchResult>(fetcher_, WebhookRequest(url_, secret_, row));
  // The receiver's answer is not read: a 2xx with a long body is delivered too.
  const outbound::Outcome outcome =
      result.outcome == outbound::Outcome::kTooLarge ? outbound::Outcome::kOk : result.outcome;
  // Each try carries an outcome, so a time-out here counts towards the receiver's pause. The text
  // is made from the unchanged result, but Sent drops it once the outcome is kOk.
  co_return Attempt::Sent(outcome, failureText(result));
}

void WebhookChannel::Stop() { fetcher_.Stop(); }

}  // namespace notify
