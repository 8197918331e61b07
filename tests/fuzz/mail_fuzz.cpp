// Mail composition on arbitrary subjects, bodies and recipients (NUL
// separates the three): a mail is either refused or has exactly its eight
// headers, each line within 998 bytes, and its subject decodes back to the
// text given.
#include <openssl/evp.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "mail/header_text.hpp"
#include "mail/message.hpp"

namespace {

// Cuts the text before the next NUL off the front of `rest`. Without a NUL, `find` gives npos, so
// the part is all that remains and `rest` ends up empty; later calls then give empty parts. "a\0b"
// yields "a", "b" and "".
std::string_view nextPart(std::string_view& rest) {
  const std::size_t end = rest.find('\0');
  const std::string_view part = rest.substr(0, end);
  rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
  return part;
}

// Joins the decoded bytes of the encoded words and skips whatever stands between them, so folding
// does not count as a difference. The marker is 10 characters long, and base64 has no '?', so the
// first "?=" after it ends the word.
std::string decodeWords(std::string_view value) {
  std::string text;
  for (std::size_t at = value.find("=?UTF-8?B?"); at != std::string_view::npos; at = value.find("=?UTF-8?B?", at)) {
    const std::size_t end = value.find("?=", at + 10);
    if (end == std::string_view::npos) std::abort();
    const std::string_view word = value.substr(at + 10, end - at - 10);
    std::string bytes(3 * word.size() / 4 + 3, '\0');
    const int length =
        ::EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                          reinterpret_cast<const unsigned char*>(word.data()), static_cast<int>(word.size()));
    if (length < 0) std::abort();
    // EVP_DecodeBlock counts '=' padding as decoded zero bytes, which must be cut off before
    // comparing: "QQ==" gives length 3 with padding 2, leaving "A".
    std::size_t padding = 0;
    if (!word.empty() && word.back() == '=') ++padding;
    if (word.size() > 1 && word[word.size() - 2] == '=') ++padding;
    bytes.resize(static_cast<std::size_t>(length) - padding);
    text += bytes;
    at = end + 2;
  }
  return text;
}

void checkSubject(std::string_view subject) {
  const std::string value = mail::EncodeHeaderText(subject, 9);
  // A subject that itself contains the marker counts as encoded here, so it passes only if it was
  // really wrapped; left as it was, it would decode to something else.
  const bool plain = value.find("=?UTF-8?B?") == std::string::npos;
  if (plain ? value != subject : decodeWords(value) != subject) std::abort();
}

void checkHeaders(std::string_view text) {
  const std::size_t end = text.find("\r\n\r\n");
  if (end == std::string_view::npos) std::abort();
  int headers = 0;
  // `end` is where the last header line's own CR LF begins, so the bound `end + 2` takes in that
  // line and stops before the blank one.
  for (std::size_t start = 0; start < end + 2;) {
    const std::size_t next = text.find("\r\n", start);
    const std::string_view line = text.substr(start, next - start);
    if (line.empty() || line.size() > 998) std::abort();
    // A line starting with a space continues the header above it, so folding adds no header.
    if (line.front() != ' ') ++headers;
    start = next + 2;
  }
  if (headers != 8) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  mail::Message message;
  message.subject = nextPart(rest);
  message.body = nextPart(rest);
  message.to = {std::string(nextPart(rest))};
  message.from = "brindlet@blog.example";
  message.messageId = "0123456789abcdef@blog.example";
  checkSubject(message.subject);
  std::string text;
  // A true result from Compose means the mail was refused, and its text is not examined.
  if (!mail::Compose(message, text)) checkHeaders(text);
  return 0;
}
