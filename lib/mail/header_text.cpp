/*
 * Turns text, times and bytes into the forms a mail's headers and body need. Header text passes
 * through untouched or is cut by wordLength into encoded words, using the same base64 helper as
 * Base64Lines. IsSafeHeaderToken only judges a value, so its callers must reject what it refuses.
 */
#include "mail/header_text.hpp"

#include <openssl/evp.h>

#include <array>

#include <fmt/format.h>

#include "core/instant.hpp"

namespace mail {

namespace {

constexpr std::size_t kMaxLine = 998;         // RFC 5322's bound on a line
constexpr std::size_t kWordPayload = 45;      // bytes: 60 base64 characters, a 72-character word
constexpr std::size_t kBase64LineBytes = 57;  // 76 base64 characters
constexpr std::string_view kFold = "\r\n ";
constexpr std::size_t kMaxToken = 254;  // the longest address SMTP carries

// CR and LF lie below 0x20, so text that passes cannot begin a new header line. Empty text passes
// too.
bool isPrintableAscii(std::string_view text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte > 0x7E) return false;
  }
  return true;
}

bool isContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

std::string base64(std::string_view bytes) {
  // Four characters for each started group of three bytes: 45 bytes give 4 * 15 = 60.
  // EVP_EncodeBlock also writes a NUL, which lands on the string's own terminator and is not in
  // the returned count.
  std::string out(4 * ((bytes.size() + 2) / 3), '\0');
  const int written =
      ::EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                        reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(written));
  return out;
}

// The next piece of at most kWordPayload bytes that does not end inside a
// UTF-8 sequence (unless one sequence alone is longer, which valid text never is).
std::size_t wordLength(std::string_view rest) {
  if (rest.size() <= kWordPayload) return rest.size();
  // rest[length] is the first byte left for the next word. With a two-byte character at offsets 44
  // and 45, rest[45] is a continuation byte, so length drops to 44 and the character moves on
  // whole.
  std::size_t length = kWordPayload;
  while (length > 1 && isContinuationByte(rest[length])) --length;
  return length;
}

}  // namespace

std::string EncodeHeaderText(std::string_view text, std::size_t used) {
  // Plain text holding "=?" could be read as an encoded word, so it is encoded as well.
  if (isPrintableAscii(text) && text.find("=?") == std::string_view::npos && used + text.size() <= kMaxLine) {
    return std::string(text);
  }
  std::string out;
  while (!text.empty()) {
    const std::size_t length = wordLength(text);
    if (!out.empty()) out += kFold;
    out += "=?UTF-8?B?";
    out += base64(text.substr(0, length));
    out += "?=";
    text.remove_prefix(length);
  }
  return out;
}

bool IsSafeHeaderToken(std::string_view value) {
  if (value.empty() || value.size() > kMaxToken || !isPrintableAscii(value)) return false;
  return value.find_first_of(" <>,;\"") == std::string_view::npos;
}

std::string FormatDate(std::int64_t unixSeconds) {
  static constexpr std::array<std::string_view, 7> kDays = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  core::Instant at;
  at.unixSeconds = unixSeconds;
  const core::DateTime t = core::ToUtc(at);
  return fmt::format("{}, {:02} {} {:04} {:02}:{:02}:{:02} +0000", kDays[static_cast<std::size_t>(core::DayOfWeek(t))],
                     t.day, kMonths[static_cast<std::size_t>(t.month - 1)], t.year, t.hour, t.minute, t.second);
}

std::string Base64Lines(std::string_view bytes) {
  std::string out;
  while (!bytes.empty()) {
    // 57 is a multiple of 3, so padding can appear only in the last line.
    const std::size_t length = std::min(bytes.size(), kBase64LineBytes);
    out += base64(bytes.substr(0, length));
    out += "\r\n";
    bytes.remove_prefix(length);
  }
  return out;
}

}  // namespace mail
