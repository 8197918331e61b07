/*
 * Loads the mail texts that the notify settings make necessary. ReadMailTemplates picks the events
 * that a mail channel would carry, reads one file for each from the configured or the built-in
 * folder, and passes the content through ParseMailTemplate. The first file that cannot be read or
 * parsed ends the work.
 */
#include "settings/mail_texts.hpp"

#include <array>
#include <fstream>
#include <sstream>
#include <utility>

#include "core/utf8_text.hpp"
#include "dao/outbox.hpp"

namespace settings {

namespace {

constexpr std::array<std::string_view, 5> kEvents = {dao::kApplicationReceived, dao::kLinkShown, dao::kLinkHidden,
                                                     dao::kLinkFailing, dao::kLinkRestored};

bool isUtf8(std::string_view text) {
  while (!text.empty()) {
    const core::Utf8Rune rune = core::DecodeUtf8(text);
    // Length 0 marks bytes that do not decode; without this return nothing would be removed from
    // the text and the loop would never end.
    if (rune.length == 0) return false;
    text.remove_prefix(rune.length);
  }
  return true;
}

bool isBlank(std::string_view text) { return text.find_first_not_of(" \t") == std::string_view::npos; }

// The line at the front of `text`, taken off it with its end (LF or CRLF).
std::string_view takeLine(std::string_view& text) {
  // Without a line feed, end is npos: the line is all that is left and the text becomes empty.
  // From "Hi\r\nBody" the line is "Hi" and "Body" remains.
  const std::size_t end = text.find('\n');
  std::string_view line = text.substr(0, end);
  text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

// Whether a mail channel of these settings takes `event`.
bool mailed(const dao::OutboxChannels& channels, std::string_view event) {
  for (const std::string_view channel : dao::RouteEvent(channels, event)) {
    // Every channel but the webhook counts as mail, so another kind of channel would need its own
    // case here.
    if (channel != dao::kWebhookChannel) return true;
  }
  return false;
}

bool readFile(const std::string& path, std::string& text) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  std::ostringstream content;
  content << file.rdbuf();
  if (file.bad()) return false;
  text = std::move(content).str();
  return true;
}

}  // namespace

std::optional<MailTemplate> ParseMailTemplate(std::string_view text) {
  if (!isUtf8(text)) return std::nullopt;
  MailTemplate parsed;
  parsed.subject = std::string(takeLine(text));
  if (isBlank(parsed.subject)) return std::nullopt;
  // Tried on a copy, so that only an empty second line is consumed: "Hi\n\nText" and "Hi\nText"
  // both give the body "Text".
  std::string_view rest = text;
  if (takeLine(rest).empty()) text = rest;
  parsed.body = std::string(text);
  return parsed;
}

std::string MailTemplateFolder(const notifyStruct& settings) {
  return settings.MailTemplates.empty() ? std::string(BRINDLET_MAIL_TEMPLATES) : settings.MailTemplates;
}

std::string ReadMailTemplates(const notifyStruct& settings, MailTexts& texts) {
  // Old texts go first, but a failure part way leaves those read so far; use the map only when the
  // returned problem is empty.
  texts.clear();
  const dao::OutboxChannels channels = ChannelsOf(settings);
  const std::string folder = MailTemplateFolder(settings);
  for (const std::string_view event : kEvents) {
    if (!mailed(channels, event)) continue;
    const std::string path = folder + "/" + std::string(event) + ".txt";
    std::string content;
    if (!readFile(path, content)) return "mail template " + path + ": cannot be read";
    std::optional<MailTemplate> parsed = ParseMailTemplate(content);
    if (!parsed) return "mail template " + path + ": not UTF-8 text with a subject on its first line";
    texts.emplace(std::string(event), std::move(*parsed));
  }
  return {};
}

}  // namespace settings
