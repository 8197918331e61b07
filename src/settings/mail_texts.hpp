#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "settings/notify_section.hpp"

namespace settings {

// One mail text: a file `<event>.txt` whose first line is the subject and
// whose other lines are the body (an empty line right after the subject is
// not part of it). Both may hold the placeholders {siteName}, {link},
// {status} and {time}.
struct MailTemplate {
  std::string subject;
  std::string body;
};

// The texts by event.
using MailTexts = std::map<std::string, MailTemplate, std::less<>>;

// The template in `text`; none when it is not UTF-8 or its subject is blank.
std::optional<MailTemplate> ParseMailTemplate(std::string_view text);

// The folder the texts come from: `mail_templates`, or the ones shipped.
std::string MailTemplateFolder(const notifyStruct& settings);

// Reads into `texts` the text of every event that these settings mail, from
// the folder; the problem, naming the file that cannot be read or used, when
// one cannot (empty when all can).
std::string ReadMailTemplates(const notifyStruct& settings, MailTexts& texts);

}  // namespace settings
