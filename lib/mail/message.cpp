/*
 * Builds a complete mail as one string: Compose checks the addresses and the id, then writes the
 * headers, a blank line and the body. The checks come first because those values are copied in
 * raw, whereas the subject goes through EncodeHeaderText and the body through base64.
 */
#include "mail/message.hpp"

#include <fmt/format.h>

#include "mail/header_text.hpp"

namespace mail {

namespace {

// Lone LF and lone CR become CRLF, as a text body on the wire has them.
std::string withCrlf(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 32);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r') {
      out += "\r\n";
      // Skips the LF of a CRLF pair, so "a\r\nb" keeps one break while "a\r\rb" gets two.
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else if (c == '\n') {
      out += "\r\n";
    } else {
      out += c;
    }
  }
  return out;
}

core::Error checkToken(std::string_view what, std::string_view value) {
  if (IsSafeHeaderToken(value)) return {};
  return core::Error(fmt::format("mail: the {} is not a plain address", what));
}

}  // namespace

core::Error Compose(const Message& message, std::string& out) {
  if (core::Error err = checkToken("sender", message.from)) return err;
  if (message.to.empty()) return core::Error("mail: no recipient");
  for (const std::string& to : message.to) {
    if (core::Error err = checkToken("recipient", to)) return err;
  }
  if (core::Error err = checkToken("message id", message.messageId)) return err;

  std::string text;
  text += "Date: " + FormatDate(message.dateUnixSeconds) + "\r\n";
  text += "From: " + message.from + "\r\n";
  text += "To: " + fmt::format("{}", fmt::join(message.to, ",\r\n ")) + "\r\n";
  // 9 is the length of "Subject: ", counted towards the line limit.
  text += "Subject: " + EncodeHeaderText(message.subject, 9) + "\r\n";
  text += "Message-ID: <" + message.messageId + ">\r\n";
  text += "MIME-Version: 1.0\r\n";
  text += "Content-Type: text/plain; charset=UTF-8\r\n";
  text += "Content-Transfer-Encoding: base64\r\n";
  text += "\r\n";
  // Line ends are converted before encoding, since afterwards they are hidden inside the base64.
  text += Base64Lines(withCrlf(message.body));
  out = std::move(text);
  return {};
}

}  // namespace mail
