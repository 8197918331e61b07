#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace mail {

// A header value that cannot break out of its header: printable ASCII
// without "=?" stays as it is; anything else becomes RFC 2047 encoded words
// (UTF-8, base64), each at most 75 characters, folded onto continuation
// lines, never cut inside a UTF-8 sequence. `used` is the length of the
// header line before the value ("Subject: ").
std::string EncodeHeaderText(std::string_view text, std::size_t used);

// True when `value` can stand in an address or id header as it is: at most
// 254 bytes of printable ASCII with no blank, angle bracket, comma, semicolon
// or double quote.
bool IsSafeHeaderToken(std::string_view value);

// RFC 5322's date: "Mon, 21 Dec 2026 05:10:00 +0000", in UTC.
std::string FormatDate(std::int64_t unixSeconds);

// Base64 of `bytes`, in lines of at most 76 characters ended by CRLF.
std::string Base64Lines(std::string_view bytes);

}  // namespace mail
