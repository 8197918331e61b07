#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "web/context.hpp"
#include "web/engine.hpp"

namespace routes {

// The answers of the public routes. Each is public data, readable by a page
// of any origin, sent without credentials.

inline constexpr std::string_view kPublicJsonType = "application/json; charset=utf-8";

// The strong entity tag of `body`: a hash of its exact bytes, quoted.
std::string StrongETag(std::string_view body);

// `body` with its entity tag, kept `maxAge` seconds by browsers and caches;
// 304 without a body when the request's If-None-Match names the tag.
void AnswerCacheable(web::Context& ctx, std::string_view contentType, std::string_view body, std::int64_t maxAge);
// The same with the caller's tag and Cache-Control.
void AnswerTagged(web::Context& ctx, std::string_view contentType, std::string_view body, const std::string& etag,
                  const std::string& cacheControl);
// A JSON `body` that no cache keeps.
void AnswerUncached(web::Context& ctx, std::string_view body);
// A known parameter with a bad value: status 400 and the parameter error's body.
void AnswerBadParameter(web::Context& ctx);
// The database failed: status 500 and the system error's body.
void AnswerSystemError(web::Context& ctx);
// The preflight of a page that reads them: 204.
void AnswerPreflight(web::Context& ctx);
// GET and HEAD (the same head, no body) on `path` by `handler`, and its preflight.
void ReadableRoute(web::RouterGroup& rg, std::string_view path, const web::Handler& handler);

}  // namespace routes
