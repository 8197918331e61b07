#include "routes/public.hpp"

#include <charconv>
#include <optional>
#include <string>

#include "core/log_value.hpp"
#include "json/writer.hpp"
#include "logging/logging.hpp"
#include "routes/public_answer.hpp"
#include "server/kept_avatars.hpp"
#include "server/link_formats.hpp"
#include "server/random_links.hpp"
#include "server/shown_links.hpp"
#include "web/query.hpp"

namespace routes {

namespace {

constexpr std::size_t kMaxRandomLinks = 100;

// A query's parameters as the routes read them: a bad value of a known
// parameter refuses the request; unknown parameters are left alone.
class publicQuery {
 public:
  explicit publicQuery(const web::Context& ctx) : raw_(ctx.RawQuery()) {}

  bool bad() const { return bad_; }

  server::LinkFormat format() {
    const web::QueryParam param = web::FindQueryParam(raw_, "format");
    if (!param.present) return server::LinkFormat::kBrindlet;
    const std::optional<server::LinkFormat> format = server::LinkFormatNamed(param.value);
    bad_ |= !param.valid || !format;
    return format.value_or(server::LinkFormat::kBrindlet);
  }

  std::optional<std::string> group() {
    web::QueryParam param = web::FindQueryParam(raw_, "group");
    if (!param.present) return std::nullopt;
    bad_ |= !param.valid;
    return std::move(param.value);
  }

  // n=1..100, 1 when absent.
  std::size_t count() {
    const web::QueryParam param = web::FindQueryParam(raw_, "n");
    if (!param.present) return 1;
    std::size_t n = 0;
    const char* end = param.value.data() + param.value.size();
    const auto [stop, error] = std::from_chars(param.value.data(), end, n);
    if (param.value.empty() || error != std::errc() || stop != end || n < 1 || n > kMaxRandomLinks) bad_ = true;
    return n;
  }

 private:
  std::string_view raw_;
  bool bad_ = false;
};

void logReadFailure(std::string_view route, const core::Error& err) {
  logging::Printf("{}: reading the shown links failed [{}]", route, core::LogValue(err.Message()));
}

core::Awaitable<void> links(web::Context& ctx, std::int64_t maxAge, const server::KeptAvatarAddresses& kept) {
  publicQuery query(ctx);
  const server::LinkFormat format = query.format();
  const std::optional<std::string> group = query.group();
  if (query.bad()) co_return AnswerBadParameter(ctx);
  server::ShownLinks shown = co_await server::ReadShownLinks(group);
  if (!shown.err) shown.err = co_await server::PointAtKeptAvatars(shown.groups, kept);
  if (shown.err) {
    logReadFailure("PublicLinks", shown.err);
    co_return AnswerSystemError(ctx);
  }
  if (!shown.known) co_return AnswerBadParameter(ctx);
  AnswerCacheable(ctx, server::ContentTypeOf(format), server::LinksText(format, shown.groups), maxAge);
}

core::Awaitable<void> randomLinks(web::Context& ctx, const server::KeptAvatarAddresses& kept) {
  publicQuery query(ctx);
  const std::size_t n = query.count();
  const std::optional<std::string> group = query.group();
  if (query.bad()) co_return AnswerBadParameter(ctx);
  server::ShownLinks shown = co_await server::ReadShownLinksFlat(group);
  if (!shown.err) shown.err = co_await server::PointAtKeptAvatars(shown.groups, kept);
  if (shown.err) {
    logReadFailure("PublicRandomLinks", shown.err);
    co_return AnswerSystemError(ctx);
  }
  if (!shown.known) co_return AnswerBadParameter(ctx);
  std::vector<message::PublicLink> every;
  for (message::PublicGroup& g : shown.groups) std::move(g.Links.begin(), g.Links.end(), std::back_inserter(every));
  AnswerUncached(ctx, json::Encode(message::RandomLinksResp{server::PickRandom(std::move(every), n)}));
}

void card(web::Context& ctx, const settings::publicStruct& settings) {
  publicQuery query(ctx);
  const server::LinkFormat format = query.format();
  if (query.bad() || format == server::LinkFormat::kOpml) return AnswerBadParameter(ctx);
  AnswerCacheable(ctx, server::ContentTypeOf(format), server::CardText(format, settings), settings.MaxAge);
}

}  // namespace

void PublicRoutes(web::RouterGroup& rg, const settings::publicStruct& settings, int keptAvatarSize) {
  const std::int64_t maxAge = settings.MaxAge;
  const server::KeptAvatarAddresses kept{keptAvatarSize, settings.PublicUrl};
  ReadableRoute(
      rg, "/links",
      web::Handler([maxAge, kept](web::Context& ctx) { return links(ctx, maxAge, kept); }, "routes.publicLinks"));
  ReadableRoute(rg, "/links/random",
                web::Handler([kept](web::Context& ctx) { return randomLinks(ctx, kept); }, "routes.publicRandomLinks"));
  ReadableRoute(rg, "/card",
                web::Handler([&settings](web::Context& ctx) { card(ctx, settings); }, "routes.publicCard"));
}

}  // namespace routes
