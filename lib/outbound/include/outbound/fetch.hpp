#pragma once

// One outbound HTTP request and what came of it.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "outbound/outcome.hpp"

namespace outbound {

struct FetchRequest {
  std::string url;                   // absolute, http or https
  std::string method = "GET";        // or "POST" (or another that carries a body)
  std::string body;                  // sent with any method but GET
  std::vector<std::string> headers;  // "Name: value" lines, free of CR and LF
  std::string userAgent;             // none sent when empty

  // A conditional GET: the validators of the copy kept, as its answer sent
  // them (ETag, Last-Modified). Empty: not sent; one holding CR or LF is not
  // sent either.
  std::string ifNoneMatch;
  std::string ifModifiedSince;
  // Accept-Encoding with every encoding this libcurl decodes (gzip, deflate,
  // and br and zstd where built in); the body is decoded before bodyCap
  // counts it. Off: no Accept-Encoding, and the body is kept as it came.
  bool acceptEncoded = false;

  int maxRedirects = 5;  // 0: a redirect ends the request as kTooManyRedirects
  std::chrono::milliseconds connectTimeout{5000};
  std::chrono::milliseconds totalTimeout{15000};
  std::size_t bodyCap = std::size_t{1} << 20;  // bytes of the (decoded) body kept
};

// 301 and 308 say the resource has moved for good; 302, 303 and 307 (and
// any other 3xx followed) only for this request.
enum class RedirectKind { kPermanent, kTemporary };

RedirectKind RedirectKindOf(long httpStatus);

// One redirect followed: the URL that answered with it and the one it led
// to (a target that was then refused or failed included).
struct Redirect {
  std::string from;
  std::string to;
  long httpStatus = 0;
  RedirectKind kind = RedirectKind::kTemporary;
};

// The final answer's fields the fetchers keep, as sent; empty when absent
// (or when no answer came from the final URL).
struct ResponseHeaders {
  std::string etag;
  std::string lastModified;
  std::string retryAfter;              // seconds or an HTTP date
  std::int64_t retryAfterSeconds = 0;  // the delay it asks for from now; 0 when absent, past or unreadable
};

struct FetchResult {
  Outcome outcome = Outcome::kStopped;
  std::string finalUrl;             // after the redirects followed
  std::vector<Redirect> redirects;  // in the order followed
  long httpStatus = 0;              // 0 when no answer came
  std::string contentType;
  ResponseHeaders headers;
  std::string body;      // at most the request's bodyCap bytes
  bool bodyCut = false;  // the body went on past bodyCap (kTooLarge for a 2xx answer)
  std::int64_t elapsedMs = 0;
  std::string detail;  // the library's message for a failure
};

}  // namespace outbound
