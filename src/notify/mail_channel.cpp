/*
 * Turns an outbox row into one mail and hands it to the SMTP mailer. Send looks up the event's
 * text, resolves the recipient, composes the wire text and awaits the mailer's result. Whatever
 * stops a try before the mailer becomes an Attempt without an outcome, so the sender's pause for
 * the mail server does not count it. The channel holds its own settings and texts and only reads
 * them after construction.
 */
#include "notify/mail_channel.hpp"

#include <chrono>
#include <utility>

#include "dao/outbox.hpp"
#include "mail/message.hpp"

namespace notify {

namespace {

outbound::MailerOptions mailerOptions(const settings::notifyStruct& settings) {
  outbound::MailerOptions options;
  options.maxInFlight = static_cast<std::size_t>(settings.NotifyConcurrency);
  options.caFile = settings.NotifyCaFile;
  return options;
}

// Built for a delivery too, where Attempt::Sent drops the text.
std::string failureText(const outbound::MailResult& result) {
  std::string text(outbound::OutcomeWord(result.outcome));
  if (!result.detail.empty()) text += ": " + result.detail;
  return text;
}

std::int64_t nowUnixSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace

core::Error ComposeEventMail(const MailTemplate& text, const dao::NotificationRow& row, const std::string& from,
                             const std::string& to, std::int64_t nowUnixSeconds, std::string& out) {
  const MailTemplate filled = FillMailTemplate(text, row);
  mail::Message message;
  message.from = from;
  message.to = {to};
  message.subject = filled.subject;
  message.body = filled.body;
  message.messageId = row.DeliveryId + "@" + from.substr(from.rfind('@') + 1);
  message.dateUnixSeconds = nowUnixSeconds;
  return mail::Compose(message, out);
}

MailChannel::MailChannel(const settings::notifyStruct& settings, MailTexts texts)
    : settings_(settings), texts_(std::move(texts)), mailer_(mailerOptions(settings)) {}

// These names decide which rows the sender claims for this channel, so a kind of mail switched off
// in the settings has its rows left unclaimed by it.
std::vector<std::string> MailChannel::Names() const {
  const dao::OutboxChannels channels = settings::ChannelsOf(settings_);
  std::vector<std::string> names;
  if (channels.ownerMail) names.emplace_back(dao::kOwnerMailChannel);
  if (channels.applicantMail) names.emplace_back(dao::kApplicantMailChannel);
  return names;
}

// Nullopt means that `to` is set; an Attempt means there is nobody to mail, and Send returns it as
// it is. A failed database read may pass, so it is retried, while a missing address is final.
core::Awaitable<std::optional<Attempt>> MailChannel::recipient(const dao::NotificationRow& row, std::string& to) const {
  if (row.Channel == dao::kOwnerMailChannel) {
    to = settings_.OwnerMail;
    co_return std::nullopt;
  }
  std::optional<std::string> email;
  if (core::Error err = co_await dao::ReadApplicantContact(row.LinkId, email)) {
    co_return Attempt::Retry("database: " + err.Message());
  }
  // The address goes with its link.
  if (!email) co_return Attempt::Failed("link deleted");
  to = std::move(*email);
  co_return std::nullopt;
}

core::Awaitable<Attempt> MailChannel::Send(const dao::NotificationRow& row) {
  const auto text = texts_.find(row.Event);
  // Final, because texts_ does not change while the channel lives: another try would miss the text
  // again.
  if (text == texts_.end()) co_return Attempt::Failed("no mail text for " + row.Event);
  std::string to;
  if (std::optional<Attempt> none = co_await recipient(row, to)) co_return std::move(*none);
  outbound::MailRequest request;
  if (core::Error err = ComposeEventMail(text->second, row, settings_.MailFrom, to, nowUnixSeconds(), request.text)) {
    co_return Attempt::Failed(err.Message());  // the same address would fail the same way on every try
  }
  request.url = settings_.SmtpUrl;
  request.requireTls = settings_.SmtpStarttls == 1;
  request.user = settings_.SmtpUser;
  request.password = settings_.SmtpPassword;
  // The same two addresses that were composed into the text above.
  request.from = settings_.MailFrom;
  request.to = {to};
  const auto result = co_await Submitted<outbound::MailResult>(mailer_, std::move(request));
  co_return Attempt::Sent(result.outcome, failureText(result));
}

void MailChannel::Stop() { mailer_.Stop(); }

}  // namespace notify
