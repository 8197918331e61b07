#pragma once

#include <cstdint>
#include <string>
#include <tuple>

#include "core/fields.hpp"
#include "dao/outbox.hpp"

namespace settings {

// The "[notify]" section: where events about links are sent. An absent key
// keeps its default; without the section header nothing is sent and no
// outbox row is written.
struct notifyStruct {
  std::string WebhookUrl;         // http:// or https://; empty: no webhook
  std::string WebhookSecret;      // key of the body's HMAC-SHA256 signature; empty: unsigned
  std::string SmtpUrl;            // smtp://host:port or smtps://host:port; empty: no mail
  std::int64_t SmtpStarttls = 1;  // smtp:// requires STARTTLS unless 0
  std::string SmtpUser;
  std::string SmtpPassword;
  std::string MailFrom;
  std::string OwnerMail;
  std::int64_t MailApplicants = 0;       // 1: read the applicant's address and mail them the decision
  std::string MailTemplates;             // folder of <event>.txt; empty: the built-in texts
  std::string NotifyCaFile;              // authorities for TLS peers; empty: the system's
  std::int64_t NotifyRetrySeconds = 60;  // the first delay after a failed delivery
  std::int64_t NotifyConcurrency = 4;    // rows in flight at once, across the channels

  static constexpr auto Fields() {
    return std::tuple{core::Member("webhook_url", &notifyStruct::WebhookUrl),
                      core::Member("webhook_secret", &notifyStruct::WebhookSecret),
                      core::Member("smtp_url", &notifyStruct::SmtpUrl),
                      core::Member("smtp_starttls", &notifyStruct::SmtpStarttls),
                      core::Member("smtp_user", &notifyStruct::SmtpUser),
                      core::Member("smtp_password", &notifyStruct::SmtpPassword),
                      core::Member("mail_from", &notifyStruct::MailFrom),
                      core::Member("owner_mail", &notifyStruct::OwnerMail),
                      core::Member("mail_applicants", &notifyStruct::MailApplicants),
                      core::Member("mail_templates", &notifyStruct::MailTemplates),
                      core::Member("notify_ca_file", &notifyStruct::NotifyCaFile),
                      core::Member("notify_retry_seconds", &notifyStruct::NotifyRetrySeconds),
                      core::Member("notify_concurrency", &notifyStruct::NotifyConcurrency)};
  }

  bool Webhook() const { return !WebhookUrl.empty(); }
  // Mail can be sent, to the owner or to applicants.
  bool Mail() const { return !SmtpUrl.empty() && !MailFrom.empty() && (!OwnerMail.empty() || MailApplicants == 1); }
};

// Why the settings cannot be used, beginning with the key at fault; empty
// when they can. No value of the section appears in the text.
std::string NotifySettingsProblem(const notifyStruct& settings);

// Which outbox channels the settings turn on.
dao::OutboxChannels ChannelsOf(const notifyStruct& settings);

}  // namespace settings
