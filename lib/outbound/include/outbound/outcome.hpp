#pragma once

// The words for how an outbound request or mail ended, shared by the
// fetcher, the mailer and whoever records their results.

#include <string_view>

namespace outbound {

// How a request ended. Every failure has one word; kStopped is given only to
// requests that the fetcher's stop ended (or that came after it).
enum class Outcome {
  kOk,                // the final answer's status was 2xx
  kHttpStatus,        // the final answer's status was anything else
  kDns,               // the host's name did not resolve
  kConnect,           // no connection, or the connection broke
  kTls,               // the handshake failed or the certificate was not trusted
  kTimeout,           // the connect or the total time-out passed
  kTooManyRedirects,  // more redirects than the request allows
  kRefusedAddress,    // the address rule refused the address (no connection made)
  kBadUrl,            // not an absolute http or https URL (also as a redirect's target)
  kTooLarge,          // the final answer was 2xx, but its body went on past the cap (the body holds the part kept)
  kNotModified,       // a conditional request's answer was 304: the copy the validators came from is current
  kRejected,          // a mail server refused the login, the sender, a recipient or the message
  kStopped,           // ended by Fetcher::Stop()
};

// The outcome's word: "ok", "http_status", "dns", "connect", "tls",
// "timeout", "too_many_redirects", "refused_address", "bad_url", "too_large",
// "not_modified", "rejected", "stopped".
std::string_view OutcomeWord(Outcome outcome);

}  // namespace outbound
