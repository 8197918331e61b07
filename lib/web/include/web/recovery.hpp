#pragma once

#include <string>
#include <string_view>
#include <system_error>

#include "web/handler.hpp"
#include "web/message.hpp"
#include "web/mode.hpp"

namespace web {

// Catches any exception escaping the rest of the chain, the writing of the
// answer included: a record on standard error, then 500 with an empty body
// (or, when the peer's connection broke, nothing at all and the failure
// noted for the access log) and the chain aborted. In debug `mode` the
// record shows the request's head too.
Handler Recovery(Mode mode);

// The request line and headers, CR LF separated and ending in an empty line,
// with the Authorization value replaced by "*"; cut to 8 KiB (core::LogValue).
std::string RequestHead(const Request& request);

// True for failures of a connection whose peer is gone: by the error code of
// a system error (broken pipe, connection reset), and by the text of any
// other failure ("broken pipe" or "connection reset by peer", in any case).
bool IsBrokenConnection(const std::error_code& code);
bool IsBrokenConnection(std::string_view what);

}  // namespace web
