/*
 * Answers a request for one link's avatar, working from the query string and the record the
 * database keeps for that link. The query is checked in full before the database is read, so a bad
 * parameter costs no read. A record then ends in one of three ways: a link that is not shown gives
 * an anonymous placeholder, a shown link without a kept image gives a placeholder made from its id
 * and site name, and a kept image goes out as tagged WebP. The handler holds the settings by
 * reference and reads them at each request.
 */
#include "routes/avatar.hpp"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string>

#include "avatars/placeholder.hpp"
#include "core/log_value.hpp"
#include "dao/avatars.hpp"
#include "logging/logging.hpp"
#include "routes/public_answer.hpp"
#include "web/query.hpp"

namespace routes {

namespace {

constexpr std::string_view kWebpType = "image/webp";
constexpr std::string_view kSvgType = "image/svg+xml; charset=utf-8";
// Kept for good: a new image has a new hash, and so a new address.
constexpr std::string_view kImmutable = "public, max-age=31536000, immutable";

// The whole text must be a decimal number of at least 1. from_chars stops at the first character
// that is not a digit, so "64px" fails on `stop`, a number past 64 bits fails on `error`, and "0"
// or "-3" fails on the range.
std::optional<std::int64_t> positive(std::string_view text) {
  std::int64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc() || stop != end || value < 1) return std::nullopt;
  return value;
}

struct avatarQuery {
  std::int64_t id = 0;
  int size = 0;
  std::string version;
};

// The query's values; none when a known parameter is missing or bad (an
// absent size is the largest one kept).
std::optional<avatarQuery> readQuery(std::string_view raw, const std::vector<int>& sizes) {
  const web::QueryParam id = web::FindQueryParam(raw, "id");
  const web::QueryParam size = web::FindQueryParam(raw, "size");
  web::QueryParam version = web::FindQueryParam(raw, "v");
  if (!id.present || !id.valid || !size.valid || !version.valid) return std::nullopt;
  avatarQuery query;
  const std::optional<std::int64_t> linkID = positive(id.value);
  if (!linkID) return std::nullopt;
  query.id = *linkID;
  // The list is ascending, so its last entry is the largest size. It must hold at least one entry,
  // since back() on an empty vector is undefined.
  query.size = sizes.back();
  if (size.present) {
    const std::optional<std::int64_t> px = positive(size.value);
    // The comparison is made in 64 bits, before the cast, so a huge number cannot wrap into a kept
    // size. With sizes 64 and 128, "128" passes and "100" is refused.
    if (!px || std::find(sizes.begin(), sizes.end(), *px) == sizes.end()) return std::nullopt;
    query.size = static_cast<int>(*px);
  }
  query.version = std::move(version.value);
  return query;
}

// SVG from text the visitor chose: never read as anything else, and never
// able to run or fetch anything, even opened on its own.
void answerPlaceholder(web::Context& ctx, const std::string& svg, std::int64_t maxAge) {
  ctx.SetHeader("X-Content-Type-Options", "nosniff");
  ctx.SetHeader("Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'");
  AnswerCacheable(ctx, kSvgType, svg, maxAge);
}

core::Awaitable<void> avatar(web::Context& ctx, const AvatarRouteSettings& settings) {
  const std::optional<avatarQuery> query = readQuery(ctx.RawQuery(), settings.sizes);
  if (!query) co_return AnswerBadParameter(ctx);
  dao::ServedAvatar served;
  if (core::Error err = co_await dao::ReadServedAvatar(query->id, query->size, served)) {
    logging::Printf("PublicAvatar: reading the avatar failed [{}]", core::LogValue(err.Message()));
    co_return AnswerSystemError(ctx);
  }
  // Tested before `kept`, so a link that is not shown gives away neither its site name nor whether
  // an image is kept; this placeholder is drawn from the size alone.
  if (!served.shown) co_return answerPlaceholder(ctx, avatars::AnonymousPlaceholderSvg(query->size), settings.maxAge);
  if (!served.kept) {
    co_return answerPlaceholder(ctx, avatars::PlaceholderSvg(query->id, served.siteName, query->size), settings.maxAge);
  }
  // Only an address naming the current hash may be kept for good. An absent or older `v` gets the
  // short age, as in "public, max-age=60", so that address is asked for again and can show a newer
  // image.
  const std::string cacheControl =
      query->version == served.sha256 ? std::string(kImmutable) : "public, max-age=" + std::to_string(settings.maxAge);
  ctx.SetHeader("X-Content-Type-Options", "nosniff");
  AnswerTagged(ctx, kWebpType, served.bytes, "\"" + served.sha256 + "\"", cacheControl);
}

}  // namespace

void AvatarRoute(web::RouterGroup& rg, const AvatarRouteSettings& settings) {
  ReadableRoute(rg, "/avatar",
                web::Handler([&settings](web::Context& ctx) { return avatar(ctx, settings); }, "routes.publicAvatar"));
}

}  // namespace routes
