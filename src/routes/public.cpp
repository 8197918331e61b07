/*
 * Answers the public, read-only routes: the list of links, a random choice of them, the blog's own
 * card and the widget script. The link routes share one path: read the parameters, refuse bad
 * ones, read the shown links, point their avatars at the kept images, then write the text.
 * Failures of the database are logged and answered as system errors, while the visitor's mistakes
 * are answered as bad parameters. The list, card and script may be cached, but the random choice
 * may not.
 */
#include "routes/public.hpp"

#include <optional>
#include <string>

#include "core/log_value.hpp"
#include "json/writer.hpp"
#include "logging/logging.hpp"
#include "routes/public_answer.hpp"
#include "routes/public_query.hpp"
#include "routes/widget_script.hpp"
#include "server/kept_avatars.hpp"
#include "server/link_formats.hpp"
#include "server/random_links.hpp"
#include "server/shown_links.hpp"

namespace routes {

namespace {

constexpr std::int64_t kMaxRandomLinks = 100;
constexpr std::string_view kScriptType = "text/javascript; charset=utf-8";

void logReadFailure(std::string_view route, const core::Error& err) {
  logging::Printf("{}: reading the shown links failed [{}]", route, core::LogValue(err.Message()));
}

// format=, brindlet when absent.
server::LinkFormat formatOf(PublicQuery& query) {
  const std::optional<std::string> name = query.Text("format");
  if (!name) return server::LinkFormat::kBrindlet;
  const std::optional<server::LinkFormat> format = server::LinkFormatNamed(*name);
  // An unknown name marks the query as bad, and the format returned with it is only a filler.
  // Callers must test Bad() before they use the result.
  if (!format) query.Refuse();
  return format.value_or(server::LinkFormat::kBrindlet);
}

core::Awaitable<void> links(web::Context& ctx, std::int64_t maxAge, bool feeds,
                            const server::KeptAvatarAddresses& kept) {
  PublicQuery query(ctx);
  const server::LinkFormat format = formatOf(query);
  const std::optional<std::string> group = query.Text("group");
  // Both parameters are read before this one test, so a mistake in either is refused before the
  // database is asked.
  if (query.Bad()) co_return AnswerBadParameter(ctx);
  server::ShownLinks shown = co_await server::ReadShownLinks(group);
  // The second step runs only when the first worked and leaves its error in the same place, so one
  // branch below answers for both.
  if (!shown.err) shown.err = co_await server::PointAtKeptAvatars(shown.groups, kept);
  if (shown.err) {
    logReadFailure("PublicLinks", shown.err);
    co_return AnswerSystemError(ctx);
  }
  // Tested after `err`, so a failed read is answered as a system error and not blamed on the
  // visitor's `group`.
  if (!shown.known) co_return AnswerBadParameter(ctx);
  server::FeedAddresses addresses;
  // Only OPML names the feeds, so the other formats are spared this extra read and are written
  // with no addresses.
  if (feeds && format == server::LinkFormat::kOpml) {
    if (core::Error err = co_await server::ReadFeedAddresses(addresses)) {
      logReadFailure("PublicLinks", err);
      co_return AnswerSystemError(ctx);
    }
  }
  AnswerCacheable(ctx, server::ContentTypeOf(format), server::LinksText(format, shown.groups, addresses), maxAge);
}

core::Awaitable<void> randomLinks(web::Context& ctx, const server::KeptAvatarAddresses& kept) {
  PublicQuery query(ctx);
  // The bounds are 1 and 100, and an absent `n` means 1, so the cast to an unsigned type keeps the
  // value.
  const auto n = static_cast<std::size_t>(query.Integer("n", 1, kMaxRandomLinks, 1));
  const std::optional<std::string> group = query.Text("group");
  if (query.Bad()) co_return AnswerBadParameter(ctx);
  server::ShownLinks shown = co_await server::ReadShownLinksFlat(group);
  if (!shown.err) shown.err = co_await server::PointAtKeptAvatars(shown.groups, kept);
  if (shown.err) {
    logReadFailure("PublicRandomLinks", shown.err);
    co_return AnswerSystemError(ctx);
  }
  if (!shown.known) co_return AnswerBadParameter(ctx);
  std::vector<message::PublicLink> every;
  // The links of all the groups are moved into one pool, so the pick is made among links and not
  // among groups: groups of 2 and 5 links give a pool of 7. `shown.groups` holds only moved-from
  // links afterwards.
  for (message::PublicGroup& g : shown.groups) std::move(g.Links.begin(), g.Links.end(), std::back_inserter(every));
  AnswerUncached(ctx, json::Encode(message::RandomLinksResp{server::PickRandom(std::move(every), n)}));
}

void card(web::Context& ctx, const settings::publicStruct& settings) {
  PublicQuery query(ctx);
  const server::LinkFormat format = formatOf(query);
  // A card has no OPML form, so that format is refused here although the shared reader accepts it.
  if (query.Bad() || format == server::LinkFormat::kOpml) return AnswerBadParameter(ctx);
  AnswerCacheable(ctx, server::ContentTypeOf(format), server::CardText(format, settings), settings.MaxAge);
}

}  // namespace

// `settings` must outlive the routes, because the card's handler reads it by reference at each
// request. The age used by the other routes is copied once, here.
void PublicRoutes(web::RouterGroup& rg, const settings::publicStruct& settings, bool feeds, int keptAvatarSize) {
  const std::int64_t maxAge = settings.MaxAge;
  const server::KeptAvatarAddresses kept{keptAvatarSize, settings.PublicUrl};
  // The lambda returns a coroutine that refers to the lambda's own `kept`, so the handler must
  // stay alive until each answer it started has finished.
  ReadableRoute(rg, "/links",
                web::Handler([maxAge, feeds, kept](web::Context& ctx) { return links(ctx, maxAge, feeds, kept); },
                             "routes.publicLinks"));
  ReadableRoute(rg, "/links/random",
                web::Handler([kept](web::Context& ctx) { return randomLinks(ctx, kept); }, "routes.publicRandomLinks"));
  ReadableRoute(rg, "/card",
                web::Handler([&settings](web::Context& ctx) { card(ctx, settings); }, "routes.publicCard"));
  // The script is fixed for the process's life: its tag is made once.
  const auto widget = [cacheControl = "public, max-age=" + std::to_string(maxAge), etag = StrongETag(kWidgetScript)](
                          web::Context& ctx) { AnswerTagged(ctx, kScriptType, kWidgetScript, etag, cacheControl); };
  ReadableRoute(rg, "/widget.js", web::Handler(widget, "routes.publicWidget"));
}

}  // namespace routes
