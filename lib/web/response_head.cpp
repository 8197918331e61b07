/*
 * Turns a Response into HTTP/1.x text in a string the caller supplies. SerializeResponse calls
 * SerializeHead, which clears that string first, then appends the body where one may be sent.
 * Status and version pass through as numbers, so version 11 is written as 1.1.
 */
#include "web/response_head.hpp"

#include <boost/beast/http/status.hpp>
#include <fmt/format.h>

#include "core/digits.hpp"
#include "web/headers.hpp"
#include "web/http_date.hpp"

namespace web {

namespace {

namespace http = boost::beast::http;

// A line break in a header a handler set would end the header early and
// start one of the peer's choosing.
void AppendHeaderText(std::string& out, std::string_view text) {
  for (const char c : text) out += (c == '\r' || c == '\n') ? ' ' : c;
}

}  // namespace

std::string_view ReasonPhrase(int status) {
  const auto reason = http::obsolete_reason(static_cast<http::status>(status));
  return {reason.data(), reason.size()};
}

void SerializeHead(const Response& response, unsigned version, bool keepAlive, std::string& out) {
  out.clear();
  const int status = response.status;
  const std::string_view reason = ReasonPhrase(status);
  out += "HTTP/";
  core::AppendZeroPadded(out, version / 10, 1);
  out += '.';
  core::AppendZeroPadded(out, version % 10, 1);
  out += ' ';
  // A negative status cast to unsigned would become a huge number, so values outside 0 to 999 are
  // formatted as signed.
  if (status >= 0 && status <= 999) {
    core::AppendZeroPadded(out, static_cast<std::uint64_t>(status), 3);
  } else {
    out += fmt::format("{:03}", status);
  }
  out += ' ';
  if (reason.empty() || reason == "<unknown-status>") {
    out += fmt::format("status code {}", status);
  } else {
    out += reason;
  }
  out += "\r\n";
  for (const auto& [name, value] : response.headers) {
    // These three are derived below from the body, the clock and keepAlive; a handler's own copy
    // would duplicate or contradict them.
    if (EqualFold(name, "Content-Length") || EqualFold(name, "Date") || EqualFold(name, "Connection")) continue;
    AppendHeaderText(out, name);
    out += ": ";
    AppendHeaderText(out, value);
    out += "\r\n";
  }
  if (BodyAllowed(status)) {
    out += "Content-Length: ";
    core::AppendZeroPadded(out, response.body.size(), 1);
    out += "\r\n";
  }
  out += "Date: ";
  out += HttpDate();
  out += "\r\n";
  // HTTP/1.1 connections persist by default, so keep-alive is spelled out only for older versions.
  if (!keepAlive) {
    out += "Connection: close\r\n";
  } else if (version < 11) {
    out += "Connection: keep-alive\r\n";
  }
  out += "\r\n";
}

// With `head` set the body is left out, yet Content-Length still gives its full size.
void SerializeResponse(const Response& response, unsigned version, bool keepAlive, bool head, std::string& out) {
  SerializeHead(response, version, keepAlive, out);
  if (BodyAllowed(response.status) && !head) out += response.body.View();
}

}  // namespace web
