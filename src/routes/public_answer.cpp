/*
 * Builds the answers of the public routes and binds a path to its handlers. Each answer opens
 * itself to every origin and then sends either a body or a bare head. AnswerCacheable derives a
 * tag from the body and hands over to AnswerTagged, which chooses between 200 and 304, while the
 * two error answers share answerError. ReadableRoute gives GET and HEAD the same handler and lets
 * AnswerPreflight take OPTIONS.
 */
#include "routes/public_answer.hpp"

#include <openssl/sha.h>

#include "consts/resp_header.hpp"
#include "json/writer.hpp"
#include "web/conditional.hpp"

namespace routes {

namespace {

void openToEveryOrigin(web::Context& ctx) { ctx.SetHeader("Access-Control-Allow-Origin", "*"); }

// Errors are sent with no-store, so that a cache does not go on serving a failure after its cause
// has passed.
void answerError(web::Context& ctx, int status, const message::BaseRespHeader& header) {
  openToEveryOrigin(ctx);
  ctx.SetHeader("Cache-Control", "no-store");
  ctx.Data(status, kPublicJsonType, json::Encode(header));
}

}  // namespace

std::string StrongETag(std::string_view body) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(body.data()), body.size(), digest);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string tag = "\"";
  // Half the digest keeps the tag short and still never repeats by chance.
  for (std::size_t i = 0; i < SHA256_DIGEST_LENGTH / 2; ++i) {
    // The high four bits come first: the byte 0xAF gives "af". The 16 bytes used make 32 digits,
    // so a tag is 34 characters with its quotes.
    tag += kHex[digest[i] >> 4];
    tag += kHex[digest[i] & 15];
  }
  tag += '"';
  return tag;
}

void AnswerCacheable(web::Context& ctx, std::string_view contentType, std::string_view body, std::int64_t maxAge) {
  AnswerTagged(ctx, contentType, body, StrongETag(body), "public, max-age=" + std::to_string(maxAge));
}

void AnswerTagged(web::Context& ctx, std::string_view contentType, std::string_view body, const std::string& etag,
                  const std::string& cacheControl) {
  openToEveryOrigin(ctx);
  // Both headers are set before the tags are compared, so the 304 carries them too and a cache can
  // renew the copy it holds.
  ctx.SetHeader("ETag", etag);
  ctx.SetHeader("Cache-Control", cacheControl);
  if (web::IfNoneMatchHits(ctx.GetHeader("If-None-Match"), etag)) {
    ctx.Status(304);
    ctx.WriteHeaderNow();
    return;
  }
  ctx.Data(200, contentType, body);
}

void AnswerUncached(web::Context& ctx, std::string_view body) {
  openToEveryOrigin(ctx);
  ctx.SetHeader("Cache-Control", "no-store");
  ctx.Data(200, kPublicJsonType, body);
}

void AnswerBadParameter(web::Context& ctx) { answerError(ctx, 400, consts::ParamErrorRespHeader); }

void AnswerSystemError(web::Context& ctx) { answerError(ctx, 500, consts::SystemErrorRespHeader); }

void AnswerPreflight(web::Context& ctx) {
  openToEveryOrigin(ctx);
  ctx.SetHeader("Access-Control-Allow-Methods", "GET, HEAD");
  ctx.SetHeader("Access-Control-Max-Age", "600");
  ctx.Status(204);
  ctx.WriteHeaderNow();
}

void ReadableRoute(web::RouterGroup& rg, std::string_view path, const web::Handler& handler) {
  rg.Handle("GET", path, {handler});
  rg.Handle("HEAD", path, {handler});
  rg.Handle("OPTIONS", path, {web::Handler(AnswerPreflight, "routes.publicPreflight")});
}

}  // namespace routes
