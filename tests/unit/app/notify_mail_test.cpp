/*
 * Follows a notification mail from template text to finished message. A template file is parsed
 * into subject and body, the row's values are filled in, and the result is composed into headers
 * and a Base64 body, which the helpers here take apart again. The tests with line breaks in
 * visitor-supplied values check that these can't add a header. The last tests read the template
 * set from settings that turn on every kind of mail.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "../mail/base64.hpp"
#include "core/utf8_text.hpp"
#include "dao/outbox.hpp"
#include "notify/mail_channel.hpp"
#include "notify/mail_templates.hpp"

namespace {

using notify::MailTemplate;

// One template text and what it must parse to; subject and body are compared only when usable is
// true.
struct parseCase {
  const char* name;
  std::string text;
  bool usable;
  const char* subject;
  const char* body;
};

class ParseMailTemplate : public testing::TestWithParam<parseCase> {};

TEST_P(ParseMailTemplate, TakesTheFirstLineAsTheSubject) {
  const parseCase& c = GetParam();
  const std::optional<MailTemplate> parsed = settings::ParseMailTemplate(c.text);
  ASSERT_EQ(parsed.has_value(), c.usable);
  // A refused template has nothing to compare, and reading through the empty optional would be
  // undefined.
  if (!parsed) return;
  EXPECT_EQ(parsed->subject, c.subject);
  EXPECT_EQ(parsed->body, c.body);
}

// The subject loses its line ending, CRLF included, while the body keeps its own. One blank line
// after the subject is dropped and no more, so "S\n\n\nbody" leaves "\nbody". A blank subject is
// refused, as is text that is not UTF-8: the byte C3 must be followed by a continuation byte, and
// '(' is none.
INSTANTIATE_TEST_SUITE_P(Cases, ParseMailTemplate,
                         testing::Values(parseCase{"BlankLineAfterTheSubjectDropped",
                                                   "主题 / Subject\n\nline 1\nline 2\n", true, "主题 / Subject",
                                                   "line 1\nline 2\n"},
                                         parseCase{"BodyRightAfterTheSubject", "S\nbody\n", true, "S", "body\n"},
                                         parseCase{"CrlfLines", "S\r\n\r\nbody\r\n", true, "S", "body\r\n"},
                                         parseCase{"SubjectAlone", "S", true, "S", ""},
                                         parseCase{"OnlyOneBlankLineDropped", "S\n\n\nbody", true, "S", "\nbody"},
                                         parseCase{"BlankSubject", " \nbody\n", false, "", ""},
                                         parseCase{"EmptyFile", "", false, "", ""},
                                         parseCase{"NotUtf8", "S\n\xC3(\n", false, "", ""}),
                         [](const testing::TestParamInfo<parseCase>& info) { return std::string(info.param.name); });

// The Chinese character in SiteName makes any subject that holds it non-ASCII, so the composed
// header needs encoded words.
dao::NotificationRow sampleRow() {
  dao::NotificationRow row;
  row.DeliveryId = "0123456789abcdef0123456789abcdef";
  row.Event = "link.shown";
  row.Channel = "applicant_mail";
  row.LinkId = 7;
  row.SiteName = "猫 blog";
  row.SiteLink = "https://cat.example/";
  row.LinkStatus = 2;
  row.Time = "2026-12-21T06:00:00Z";
  return row;
}

// The link's own value holds {siteName}. It must come out as it stands, since a second pass over
// filled text would let a visitor's value pull in other fields. An unknown name and an unclosed
// brace are left as written.
TEST(FillMailTemplate, PutsTheValuesInOnePass) {
  dao::NotificationRow row = sampleRow();
  row.SiteLink = "https://cat.example/{siteName}";
  const MailTemplate filled =
      notify::FillMailTemplate({"通过 / Shown: {siteName}", "{link} {status} {time} {unknown} {siteName"}, row);
  EXPECT_EQ(filled.subject, "通过 / Shown: 猫 blog");
  EXPECT_EQ(filled.body, "https://cat.example/{siteName} 2 2026-12-21T06:00:00Z {unknown} {siteName");
}

// CR and LF each turn into one blank in the subject, hence the two blanks after "Cat"; the body
// keeps the line break because it can't end a header there.
TEST(FillMailTemplate, KeepsTheSubjectOnOneLine) {
  dao::NotificationRow row = sampleRow();
  row.SiteName = "Cat\r\nBcc: victim@example.org";
  const MailTemplate filled = notify::FillMailTemplate({"S: {siteName}", "B: {siteName}"}, row);
  EXPECT_EQ(filled.subject, "S: Cat  Bcc: victim@example.org");
  EXPECT_EQ(filled.body, "B: Cat\r\nBcc: victim@example.org");
}

// The header lines of a composed mail, continuations joined, and its decoded body.
std::vector<std::string> headersOf(const std::string& text, std::string& body) {
  std::vector<std::string> headers;
  const std::size_t end = text.find("\r\n\r\n");
  // The last header's line ending is the first half of the blank-line separator, so start then
  // becomes end + 2 and the loop stops.
  for (std::size_t start = 0; start < end;) {
    const std::size_t next = text.find("\r\n", start);
    const std::string line = text.substr(start, next - start);
    // A line that begins with a blank continues the header before it. The blank is kept, so the
    // joined text reads as it was before folding. The first line must not start with a blank, as
    // there is no header to add to.
    if (line.front() == ' ') {
      headers.back() += line;
    } else {
      headers.push_back(line);
    }
    start = next + 2;
  }
  std::string encoded;
  // Skips the 4 characters of the separator, then drops the line breaks that wrap the Base64 text
  // before decoding it.
  for (const char c : text.substr(end + 4)) {
    if (c != '\r' && c != '\n') encoded += c;
  }
  body = DecodeBase64(encoded);
  return headers;
}

// The subject's encoded words decoded back to text.
std::string decodedSubject(const std::string& header) {
  std::string text;
  // The opening mark is 10 characters long, so the Base64 text starts at at + 10 and runs to the
  // next "?=", which can't occur inside it as Base64 has no '?'. Whatever lies between two encoded
  // words is left out, as mail readers do with the blanks there.
  for (std::size_t at = header.find("=?UTF-8?B?"); at != std::string::npos; at = header.find("=?UTF-8?B?", at)) {
    const std::size_t end = header.find("?=", at + 10);
    text += DecodeBase64(header.substr(at + 10, end - at - 10));
    at = end + 2;
  }
  return text;
}

TEST(ComposeEventMail, NamesTheDeliveryAndCarriesTheFilledText) {
  std::string text;
  ASSERT_FALSE(notify::ComposeEventMail({"通过 / Shown: {siteName}", "站点 / Site: {siteName}\n"}, sampleRow(),
                                        "blog@mail.blog.example", "cat@cat.example", 1798000000, text));
  std::string body;
  const std::vector<std::string> headers = headersOf(text, body);
  // The checks below go by position: From is second, To third, Subject fourth and Message-ID
  // fifth.
  ASSERT_EQ(headers.size(), 8u);
  EXPECT_EQ(headers[1], "From: blog@mail.blog.example");
  EXPECT_EQ(headers[2], "To: cat@cat.example");
  EXPECT_EQ(decodedSubject(headers[3]), "通过 / Shown: 猫 blog");
  // The delivery id, followed by the domain of the sender's address, so the same delivery composes
  // the same id.
  EXPECT_EQ(headers[4], "Message-ID: <0123456789abcdef0123456789abcdef@mail.blog.example>");
  // The template's bare line feed leaves as CRLF.
  EXPECT_EQ(body, "站点 / Site: 猫 blog\r\n");
}

TEST(ComposeEventMail, AVisitorsSiteNameOrLinkAddsNoHeader) {
  dao::NotificationRow row = sampleRow();
  row.SiteName = "Cat\r\nBcc: victim@example.org\r\n";
  row.SiteLink = "https://cat.example/\nBcc: victim@example.org";
  std::string text;
  ASSERT_FALSE(notify::ComposeEventMail({"S: {siteName} {link}", "{siteName}\n{link}\n"}, row, "blog@blog.example",
                                        "cat@cat.example", 1798000000, text));
  std::string body;
  const std::vector<std::string> headers = headersOf(text, body);
  std::vector<std::string> names;
  for (const std::string& header : headers) names.push_back(header.substr(0, header.find(':')));
  // Comparing the whole list of names catches an added Bcc as well as a lost or reordered header.
  EXPECT_EQ(names, (std::vector<std::string>{"Date", "From", "To", "Subject", "Message-ID", "MIME-Version",
                                             "Content-Type", "Content-Transfer-Encoding"}));
  // Three blanks stand before the link: two from the name's closing CRLF and one from the
  // template. The link's single line feed gives one more.
  EXPECT_EQ(headers[3], "Subject: S: Cat  Bcc: victim@example.org   https://cat.example/ Bcc: victim@example.org");
  EXPECT_NE(body.find("Cat\r\nBcc: victim@example.org"), std::string::npos);
}

// The comma inside the quoted local part is what sets this address apart from the accepted ones;
// composing must return an error for it.
TEST(ComposeEventMail, RefusesAnAddressThatCannotStandInAHeader) {
  std::string text;
  EXPECT_TRUE(
      notify::ComposeEventMail({"S", "B"}, sampleRow(), "blog@blog.example", "\"a,b\"@cat.example", 1798000000, text));
}

// Both the owner's and the applicants' mail are on, so templates for all five events are asked
// for. The tests vary only the folder.
settings::notifyStruct mailingEverything(std::string folder) {
  settings::notifyStruct settings;
  settings.SmtpUrl = "smtp://127.0.0.1:25";
  settings.MailFrom = "blog@blog.example";
  settings.OwnerMail = "owner@blog.example";
  settings.MailApplicants = 1;
  settings.MailTemplates = std::move(folder);
  return settings;
}

// Looks for one code point from 4E00 to 9FFF. At least one byte is removed each round, so the loop
// ends even if a decoded length is 0.
bool hasHan(std::string_view text) {
  while (!text.empty()) {
    const core::Utf8Rune rune = core::DecodeUtf8(text);
    if (rune.code >= 0x4E00 && rune.code <= 0x9FFF) return true;
    text.remove_prefix(std::max<std::size_t>(rune.length, 1));
  }
  return false;
}

// Four ASCII letters in a row are enough; any other character starts the count again.
bool hasEnglishWord(std::string_view text) {
  std::size_t run = 0;
  for (const char c : text) {
    run = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ? run + 1 : 0;
    if (run == 4) return true;
  }
  return false;
}

TEST(ShippedMailTemplates, EveryEventHasBothLanguagesAndTheLink) {
  notify::MailTexts texts;
  ASSERT_EQ(settings::ReadMailTemplates(mailingEverything(""), texts), "");
  ASSERT_EQ(texts.size(), 5u);
  for (const std::string_view event :
       {dao::kApplicationReceived, dao::kLinkShown, dao::kLinkHidden, dao::kLinkFailing, dao::kLinkRestored}) {
    const auto text = texts.find(event);
    // ASSERT, because the lines below read through the iterator.
    ASSERT_NE(text, texts.end()) << event;
    EXPECT_TRUE(hasHan(text->second.subject) && hasEnglishWord(text->second.subject)) << event;
    EXPECT_TRUE(hasHan(text->second.body) && hasEnglishWord(text->second.body)) << event;
    EXPECT_NE(text->second.subject.find("{siteName}"), std::string::npos) << event;
    EXPECT_NE(text->second.body.find("{link}"), std::string::npos) << event;
  }
}

// The event's name plus ".txt" gives the file name, and the returned text is the problem itself;
// an empty one means success.
TEST(MailTemplates, AMissingFileIsAProblemNamingIt) {
  notify::MailTexts texts;
  EXPECT_EQ(settings::ReadMailTemplates(mailingEverything("/nonexistent/templates"), texts),
            "mail template /nonexistent/templates/application.received.txt: cannot be read");
}

}  // namespace
