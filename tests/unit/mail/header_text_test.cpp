/*
 * Checks the text that ends up in a mail: encoded header values, address tokens, dates and base64
 * lines. The helpers take an encoded value apart and decode it with DecodeBase64, so the tests
 * compare what a reader would see instead of one exact encoding.
 */
#include "mail/header_text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base64.hpp"

namespace {

// The encoded words of a header value, in order; empty when it is not encoded.
std::vector<std::string> words(const std::string& value) {
  std::vector<std::string> found;
  std::size_t at = 0;
  while ((at = value.find("=?UTF-8?B?", at)) != std::string::npos) {
    // The opening marker is 10 characters long; searching behind it keeps its own '?' characters
    // out of the match.
    const std::size_t end = value.find("?=", at + 10);
    found.push_back(value.substr(at, end + 2 - at));
    at = end + 2;
  }
  return found;
}

// Drops the 10 characters of the marker and the closing "?=", 12 in all. Each word is decoded
// separately because each may end in padding.
std::string decoded(const std::string& value) {
  std::string text;
  for (const std::string& word : words(value)) text += DecodeBase64(word.substr(10, word.size() - 12));
  return text;
}

// Every line break of a folded value is followed by a blank: it continues
// the header and starts none.
bool onlyFolds(std::string value) {
  // Removes the proper folds; a CR or LF that remains is a break that would start a new header.
  for (std::size_t at = value.find("\r\n "); at != std::string::npos; at = value.find("\r\n ", at)) {
    value.erase(at, 3);
  }
  return value.find_first_of("\r\n") == std::string::npos;
}

TEST(EncodeHeaderText, PlainAsciiStaysAsItIs) {
  EXPECT_EQ(mail::EncodeHeaderText("New application: Example Blog", 9), "New application: Example Blog");
}

TEST(EncodeHeaderText, AnythingElseBecomesEncodedWordsThatDecodeBack) {
  // Besides non-ASCII text these hold a line break, a tab and text that already looks like an
  // encoded word. The long ones mix character widths so that cuts between words fall near
  // multi-byte characters.
  const std::vector<std::string> texts = {
      "新的友链申请：示例博客",
      "Example\r\nBcc: victim@example.org",
      "looks like =?UTF-8?B?eA==?= a word",
      "tab\there",
      std::string(300, 'x') + "é" + std::string(700, 'y'),
      "混合 mixed " + std::string(40, 'z') + " 文字" + std::string(200, 'w'),
  };
  for (const std::string& text : texts) {
    const std::string value = mail::EncodeHeaderText(text, 9);
    SCOPED_TRACE(text.substr(0, 40));
    ASSERT_FALSE(words(value).empty());
    EXPECT_EQ(decoded(value), text);
    EXPECT_TRUE(onlyFolds(value)) << value;
    for (const std::string& word : words(value)) {
      EXPECT_LE(word.size(), 75u);
      // No word ends inside a UTF-8 sequence: its next word does not start with a continuation byte.
      const std::string bytes = DecodeBase64(word.substr(10, word.size() - 12));
      ASSERT_FALSE(bytes.empty());
      // Continuation bytes have the form 10xxxxxx. For é, the bytes C3 A9 give C0 and 80, so a
      // word starting with A9 would fail here.
      EXPECT_NE(static_cast<unsigned char>(bytes.front()) & 0xC0, 0x80);
    }
  }
}

TEST(EncodeHeaderText, AnEmptyValueStaysEmpty) { EXPECT_EQ(mail::EncodeHeaderText("", 9), ""); }

TEST(IsSafeHeaderToken, TakesBareAddressesOnly) {
  EXPECT_TRUE(mail::IsSafeHeaderToken("owner@blog.example"));
  EXPECT_TRUE(mail::IsSafeHeaderToken("0123456789abcdef@blog.example"));
  // 250 + 4 is 254 characters, the longest accepted; the next line has one more and is refused.
  EXPECT_TRUE(mail::IsSafeHeaderToken(std::string(250, 'x') + "@b.c"));
  EXPECT_FALSE(mail::IsSafeHeaderToken(std::string(250, 'x') + "@b.cd"));
  for (const char* bad : {"", "a b@c", "a@b\r\nBcc: x@y", "Name <a@b>", "a@b,c@d", "a@b;", "\"a\"@b", "é@b", "a@b\t"}) {
    EXPECT_FALSE(mail::IsSafeHeaderToken(bad)) << bad;
  }
}

TEST(FormatDate, WritesRfc5322InUtc) {
  // -1 must fall back into the previous day, so the day has to be rounded down, not towards zero.
  // The two 29 February cases cover a leap year divisible by 400 and an ordinary one.
  const std::vector<std::pair<std::int64_t, std::string>> cases = {
      {0, "Thu, 01 Jan 1970 00:00:00 +0000"},          {-1, "Wed, 31 Dec 1969 23:59:59 +0000"},
      {951782400, "Tue, 29 Feb 2000 00:00:00 +0000"},  {1709164800, "Thu, 29 Feb 2024 00:00:00 +0000"},
      {1798000000, "Wed, 23 Dec 2026 04:26:40 +0000"}, {4102444799, "Thu, 31 Dec 2099 23:59:59 +0000"},
  };
  for (const auto& [seconds, text] : cases) EXPECT_EQ(mail::FormatDate(seconds), text) << seconds;
}

TEST(Base64Lines, CutsIntoLinesOf76) {
  // 200 bytes become 268 base64 characters: three lines of 76 and one of 40.
  const std::string bytes(200, '\xff');
  const std::string lines = mail::Base64Lines(bytes);
  std::string joined;
  std::size_t start = 0;
  for (std::size_t end = lines.find("\r\n"); end != std::string::npos; end = lines.find("\r\n", start)) {
    EXPECT_LE(end - start, 76u);
    joined += lines.substr(start, end - start);
    start = end + 2;
  }
  // Holds only when the last, shorter line ends in CRLF too.
  EXPECT_EQ(start, lines.size());
  EXPECT_EQ(DecodeBase64(joined), bytes);
}

}  // namespace
