#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/error.hpp"

namespace mail {

// A plain-text mail in UTF-8. Addresses are bare (local@domain); the subject
// and the body may hold any text, line breaks included: neither can add a
// header.
struct Message {
  std::string from;
  std::vector<std::string> to;
  std::string subject;
  std::string body;
  std::string messageId;  // without the angle brackets: id@domain
  std::int64_t dateUnixSeconds = 0;
};

// The message as it goes on the wire (RFC 5322 with MIME): CRLF line ends,
// the subject as RFC 2047 encoded words where it is not plain ASCII, the body
// in base64, one recipient a line in To. Fails, writing nothing, on an address or message id that holds
// a blank, a control character, a non-ASCII byte or angle brackets.
core::Error Compose(const Message& message, std::string& out);

}  // namespace mail
