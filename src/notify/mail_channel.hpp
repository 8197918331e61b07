#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "settings/notify_section.hpp"
#include "notify/channel.hpp"
#include "notify/mail_templates.hpp"
#include "outbound/mailer.hpp"

namespace notify {

// The mail of the row's event from `from` to `to`, as it goes on the wire:
// the event's text filled with the row's values, `Message-ID: <delivery
// id@domain of from>`, dated `nowUnixSeconds`. Fails on an address that
// cannot stand in a header.
core::Error ComposeEventMail(const MailTemplate& text, const dao::NotificationRow& row, const std::string& from,
                             const std::string& to, std::int64_t nowUnixSeconds, std::string& out);

// The owner's mail (applications, the checker's decisions) and the
// applicant's (the decision on their link, to the address they left, read
// when the mail is sent) through the SMTP server of the settings.
class MailChannel final : public Channel {
 public:
  MailChannel(const settings::notifyStruct& settings, MailTexts texts);

  std::vector<std::string> Names() const override;
  core::Awaitable<Attempt> Send(const dao::NotificationRow& row) override;
  void Stop() override;

 private:
  // The row's recipient in `to`, or why there is none.
  core::Awaitable<std::optional<Attempt>> recipient(const dao::NotificationRow& row, std::string& to) const;

  settings::notifyStruct settings_;
  MailTexts texts_;
  outbound::Mailer mailer_;
};

}  // namespace notify
