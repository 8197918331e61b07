#pragma once

#include "dao/notifications.hpp"
#include "settings/mail_texts.hpp"

namespace notify {

using MailTemplate = settings::MailTemplate;
using MailTexts = settings::MailTexts;

// The template with the row's values as plain text in place of the
// placeholders. In the subject every control character of a value becomes a
// blank, so that the subject stays one line of text.
MailTemplate FillMailTemplate(const MailTemplate& text, const dao::NotificationRow& row);

}  // namespace notify
