#pragma once

#include <string>
#include <string_view>

#include "web/message.hpp"

namespace web {

// The reason phrase the status line carries for `status` ("OK", "Not
// Found"); Beast's placeholder for a status it does not know.
std::string_view ReasonPhrase(int status);

// Whether an answer with `status` carries a body (and so a Content-Length).
inline bool BodyAllowed(int status) { return status >= 200 && status != 204 && status != 304; }

// The bytes of one answer's head: status line, headers with Content-Length
// and Date, and the blank line.
void SerializeHead(const Response& response, unsigned version, bool keepAlive, std::string& out);

// The head and, unless `head` is set (or the status allows no body), the body.
void SerializeResponse(const Response& response, unsigned version, bool keepAlive, bool head, std::string& out);

}  // namespace web
