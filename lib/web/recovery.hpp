#pragma once

#include <string>
#include <string_view>

#include "web/handler.hpp"
#include "web/message.hpp"

namespace web {

// Catches any exception escaping the rest of the chain: a record on standard
// error, then 500 with an empty body (or, when the peer's connection broke,
// nothing at all) and the chain aborted.
Handler Recovery();

// The request line and headers, CR LF separated and ending in an empty line,
// with the Authorization value replaced by "*"; cut to 8 KiB (core::LogValue).
std::string RequestHead(const Request& request);

// True for failures of a connection whose peer is gone.
bool IsBrokenConnection(std::string_view what);

}  // namespace web
