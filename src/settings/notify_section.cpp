/*
 * Checks the notify values and maps them to outbox channels. NotifySettingsProblem returns the
 * first problem it meets and asks last whether the values add up to at least one channel;
 * ChannelsOf then only looks at which values are filled in.
 */
#include "settings/notify_section.hpp"

#include <string_view>

#include "check/email.hpp"
#include "mail/header_text.hpp"

namespace settings {

namespace {

// substr clamps its length, so a text shorter than the prefix simply compares unequal.
bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

bool zeroOrOne(std::int64_t value) { return value == 0 || value == 1; }

// An address that a mail's envelope and headers can carry as it is.
bool plainAddress(std::string_view value) { return check::IsAcceptableEmail(value) && mail::IsSafeHeaderToken(value); }

}  // namespace

std::string NotifySettingsProblem(const notifyStruct& settings) {
  if (settings.Webhook() && !startsWith(settings.WebhookUrl, "http://") && !startsWith(settings.WebhookUrl, "https://"))
    return "webhook_url must begin with http:// or https://";
  if (!settings.SmtpUrl.empty() && !startsWith(settings.SmtpUrl, "smtp://") &&
      !startsWith(settings.SmtpUrl, "smtps://"))
    return "smtp_url must begin with smtp:// or smtps://";
  if (!settings.MailFrom.empty() && !plainAddress(settings.MailFrom))
    return "mail_from must be a plain address (local@domain)";
  if (!settings.OwnerMail.empty() && !plainAddress(settings.OwnerMail))
    return "owner_mail must be a plain address (local@domain)";
  if (!zeroOrOne(settings.SmtpStarttls)) return "smtp_starttls must be 0 or 1";
  if (!zeroOrOne(settings.MailApplicants)) return "mail_applicants must be 0 or 1";
  if (settings.NotifyRetrySeconds < 1) return "notify_retry_seconds must be at least 1";
  if (settings.NotifyConcurrency < 1) return "notify_concurrency must be at least 1";
  // Half-configured mail counts as no channel: smtp_url and mail_from without a recipient are
  // refused unless a webhook is set.
  if (!settings.Webhook() && !settings.Mail())
    return "names no channel: webhook_url, or smtp_url with mail_from and owner_mail or mail_applicants=1";
  return {};
}

dao::OutboxChannels ChannelsOf(const notifyStruct& settings) {
  // The server and sender are needed by both kinds of mail, which then switch on separately.
  // notifyStruct::Mail() tests the same conditions in one expression, so the two must change
  // together.
  const bool mail = !settings.SmtpUrl.empty() && !settings.MailFrom.empty();
  return {settings.Webhook(), mail && !settings.OwnerMail.empty(), mail && settings.MailApplicants == 1};
}

}  // namespace settings
