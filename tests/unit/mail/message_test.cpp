/*
 * Composes mails from sample(), with single fields changed, and reads them back through parse. A
 * result that tests true means Compose refused the message. The tests cover the exact headers,
 * text that tries to add headers, addresses that must be refused, and the folding of several
 * recipients.
 */
#include "mail/message.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base64.hpp"

namespace {

// The body mixes bare LF and CRLF on purpose, so that composing has to bring both to one form.
mail::Message sample() {
  mail::Message message;
  message.from = "brindlet@blog.example";
  message.to = {"owner@blog.example"};
  message.subject = "新的友链申请 / New application";
  message.body = "站点：示例\n\nSite: Example\r\nend";
  message.messageId = "0123456789abcdef0123456789abcdef@blog.example";
  message.dateUnixSeconds = 1798000000;
  return message;
}

// The header lines (continuations joined) and the body of a composed mail.
struct Parsed {
  std::vector<std::string> headers;
  std::string body;
};

// Expects CRLF after each line and one empty line between headers and body. The header loop ends
// by itself: after the last header, start is end + 2.
Parsed parse(const std::string& text) {
  Parsed parsed;
  const std::size_t end = text.find("\r\n\r\n");
  std::size_t start = 0;
  while (start < end) {
    std::size_t next = text.find("\r\n", start);
    const std::string line = text.substr(start, next - start);
    if (line.front() == ' ') {
      // The leading blank is kept, so "To: a," followed by " b" reads as "To: a, b".
      parsed.headers.back() += line;
    } else {
      parsed.headers.push_back(line);
    }
    start = next + 2;
  }
  for (std::size_t at = end + 4; at < text.size();) {
    const std::size_t next = text.find("\r\n", at);
    parsed.body += text.substr(at, next - at);
    at = next + 2;
  }
  // The lines are joined first because DecodeBase64 takes text without line breaks.
  parsed.body = DecodeBase64(parsed.body);
  return parsed;
}

TEST(Compose, WritesTheHeadersAndABase64Body) {
  std::string text;
  ASSERT_FALSE(mail::Compose(sample(), text));
  const Parsed parsed = parse(text);
  ASSERT_EQ(parsed.headers.size(), 8u);
  EXPECT_EQ(parsed.headers[0], "Date: Wed, 23 Dec 2026 04:26:40 +0000");
  EXPECT_EQ(parsed.headers[1], "From: brindlet@blog.example");
  EXPECT_EQ(parsed.headers[2], "To: owner@blog.example");
  // rfind from position 0 can match only at the start, which makes this a prefix test.
  EXPECT_EQ(parsed.headers[3].rfind("Subject: =?UTF-8?B?", 0), 0u);
  EXPECT_EQ(parsed.headers[4], "Message-ID: <0123456789abcdef0123456789abcdef@blog.example>");
  EXPECT_EQ(parsed.headers[5], "MIME-Version: 1.0");
  EXPECT_EQ(parsed.headers[6], "Content-Type: text/plain; charset=UTF-8");
  EXPECT_EQ(parsed.headers[7], "Content-Transfer-Encoding: base64");
  // The bare LFs became CRLF, and the CRLF already there was not doubled.
  EXPECT_EQ(parsed.body, "站点：示例\r\n\r\nSite: Example\r\nend");
}

TEST(Compose, AVisitorsTextAddsNoHeader) {
  mail::Message message = sample();
  message.subject = "Example\r\nBcc: victim@example.org\r\n";
  message.body = "\r\n.\r\nBcc: victim@example.org";
  std::string text;
  ASSERT_FALSE(mail::Compose(message, text));
  const Parsed parsed = parse(text);
  EXPECT_EQ(parsed.headers.size(), 8u);
  for (const std::string& header : parsed.headers) EXPECT_EQ(header.find("Bcc"), std::string::npos) << header;
  // A line holding a single dot ends the message in SMTP. The base64 alphabet has no dot, so the
  // body cannot produce one.
  EXPECT_EQ(text.find("\r\n.\r\n"), std::string::npos);
}

TEST(Compose, RefusesAddressesThatAreNotPlain) {
  const std::vector<std::string> bad = {"victim@example.org\r\nBcc: x@y", "", "a b@c", "Name <a@b>",
                                        std::string(250, 'x') + "@b.cd"};
  for (const std::string& address : bad) {
    // Puts each bad address in turn into the sender, the recipients and the message id. As a
    // recipient it comes second, so checking only the first would not be enough.
    for (const int field : {0, 1, 2}) {
      mail::Message message = sample();
      if (field == 0) message.from = address;
      if (field == 1) message.to = {"ok@blog.example", address};
      if (field == 2) message.messageId = address;
      std::string text = "untouched";
      EXPECT_TRUE(mail::Compose(message, text)) << field << " " << address;
      // A refusal must leave the caller's text as it was, with no half-written mail in it.
      EXPECT_EQ(text, "untouched");
    }
  }
  mail::Message nobody = sample();
  nobody.to.clear();
  std::string text;
  EXPECT_TRUE(mail::Compose(nobody, text));
}

TEST(Compose, SeveralRecipientsShareTheToHeader) {
  mail::Message message = sample();
  message.to = {"a@blog.example", "b@blog.example"};
  std::string text;
  ASSERT_FALSE(mail::Compose(message, text));
  EXPECT_EQ(parse(text).headers[2], "To: a@blog.example, b@blog.example");
  // parse has joined the folded line, so the break after the comma can be seen only in the raw
  // text.
  EXPECT_NE(text.find("To: a@blog.example,\r\n b@blog.example\r\n"), std::string::npos);
}

}  // namespace
