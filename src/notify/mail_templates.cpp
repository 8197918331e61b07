/*
 * Fills a mail's subject and body from an outbox row, replacing {siteName}, {link}, {status} and
 * {time}.
 */
#include "notify/mail_templates.hpp"

#include <map>
#include <utility>

namespace notify {

namespace {

// The cast keeps bytes from 0x80 up from comparing as negative where char is signed, so UTF-8 text
// passes unchanged.
std::string oneLine(std::string value) {
  for (char& c : value) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) c = ' ';
  }
  return value;
}

// `text` with each placeholder replaced, in one pass: a value holding a
// placeholder's name stays as it is.
std::string fill(std::string_view text, const std::map<std::string_view, std::string>& values) {
  std::string out;
  while (!text.empty()) {
    const std::size_t open = text.find('{');
    out += text.substr(0, open);
    if (open == std::string_view::npos) break;
    text.remove_prefix(open);
    const std::size_t close = text.find('}');
    // The name between the braces must match exactly: in "{link}" close is 5, and substr(1, 4)
    // gives "link".
    const auto found = close == std::string_view::npos ? values.end() : values.find(text.substr(1, close - 1));
    if (found == values.end()) {
      // Only the brace is copied and the scan goes on right after it, so "{{link}" still yields a
      // brace and the link.
      out += '{';
      text.remove_prefix(1);
    } else {
      out += found->second;
      text.remove_prefix(close + 1);
    }
  }
  return out;
}

}  // namespace

MailTemplate FillMailTemplate(const MailTemplate& text, const dao::NotificationRow& row) {
  std::map<std::string_view, std::string> values{{"siteName", row.SiteName},
                                                 {"link", row.SiteLink},
                                                 {"status", std::to_string(row.LinkStatus)},
                                                 {"time", row.Time}};
  MailTemplate filled;
  // The body must be filled first: the loop below flattens the values in this same map for the
  // subject.
  filled.body = fill(text.body, values);
  for (auto& [name, value] : values) value = oneLine(std::move(value));
  filled.subject = fill(text.subject, values);
  return filled;
}

}  // namespace notify
