// The applicant's address on arbitrary bytes. It is accepted exactly when it
// has at most 254 bytes, each printable ASCII without a blank, and one "@"
// with text on both sides; an application carrying it in its "email" member
// is refused exactly when the address decoded from the body is not accepted;
// and an accepted address that is a plain header token becomes the one
// recipient of a mail whose eight header lines it cannot add to.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "check/email.hpp"
#include "check/friendship.hpp"
#include "json/writer.hpp"
#include "mail/message.hpp"
#include "message/friendship.hpp"
#include "web/context.hpp"

namespace {

[[noreturn]] void fault(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::abort();
}

bool followsTheRule(std::string_view email) {
  if (email.size() > 254) return false;
  std::size_t ats = 0;
  for (const char c : email) {
    if (c <= ' ' || c >= 0x7f) return false;
    if (c == '@') ++ats;
  }
  return ats == 1 && email.front() != '@' && email.back() != '@';
}

bool isAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The application route's check on a body carrying the address: it judges
// the address as decoded (JSON text carries bytes that are not UTF-8 as
// U+FFFD; ASCII comes through unchanged).
void checkApplication(std::string_view email) {
  message::FriendApplicationWithEmailReq sent;
  sent.SiteName = "site";
  sent.SiteLink = "https://site.example/";
  sent.Email = email;
  web::Request request;
  request.method = "POST";
  request.target.assign(1, '/');
  request.body = json::Encode(sent);
  web::Context ctx;
  ctx.Reset(std::move(request), nullptr, 200);
  message::FriendApplicationWithEmailReq read;
  if (const core::Error error = read.JSON(ctx, read)) fault("the body did not decode: " + error.Message());
  if (isAscii(email) && read.Email != email) fault("the body carried another address");
  const bool refused = static_cast<bool>(check::FriendApplicationWithEmailCheck(ctx, read).err);
  if (refused != (!read.Email.empty() && !followsTheRule(read.Email))) {
    fault(std::string("the application was ") + (refused ? "" : "not ") + "refused");
  }
}

void checkMail(const std::string& email) {
  mail::Message message;
  message.from = "blog@site.example";
  message.to = {email};
  message.subject = "s";
  message.body = "b";
  message.messageId = "id@site.example";
  std::string out;
  if (mail::Compose(message, out)) {
    if (email.find_first_of("<>,;\"") == std::string::npos) fault("an accepted address cannot be mailed");
    return;
  }
  const std::string head = out.substr(0, out.find("\r\n\r\n") + 2);
  std::size_t lines = 0;
  for (std::size_t at = head.find("\r\n"); at != std::string::npos; at = head.find("\r\n", at + 2)) ++lines;
  if (lines != 8) fault("a mail to " + email + " has " + std::to_string(lines) + " header lines");
  if (head.find("\r\nTo: " + email + "\r\n") == std::string::npos) fault("the To line is not " + email);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string email(reinterpret_cast<const char*>(data), size);
  const bool accepted = check::IsAcceptableEmail(email);
  if (accepted != followsTheRule(email)) fault(std::string("wrongly ") + (accepted ? "accepted" : "refused"));
  checkApplication(email);
  if (accepted) checkMail(email);
  return 0;
}
