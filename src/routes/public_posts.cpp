/*
 * Serves the newest posts as cacheable JSON and one random post as an answer that is not cached. A
 * request for posts is parsed through PublicQuery, refused as a whole if a parameter was bad, then
 * read from the server layer and answered. A failed read is logged under its route's name and
 * answered as a system error.
 */
#include "routes/public_posts.hpp"

#include <optional>
#include <string>

#include "core/log_value.hpp"
#include "logging/logging.hpp"
#include "routes/public_answer.hpp"
#include "routes/public_query.hpp"
#include "server/public_posts.hpp"

namespace routes {

namespace {

constexpr std::int64_t kMaxPageSize = 100;

void logReadFailure(std::string_view route, const core::Error& err) {
  logging::Printf("{}: reading the posts failed [{}]", route, core::LogValue(err.Message()));
}

// An absent name means the default format. An unknown one marks the query bad, and the format
// returned then is a mere filler, since posts checks Bad() before it uses it.
server::PostsFormat formatOf(PublicQuery& query) {
  const std::optional<std::string> name = query.Text("format");
  if (!name || *name == "brindlet") return server::PostsFormat::kBrindlet;
  if (*name == "fcircle") return server::PostsFormat::kFcircle;
  query.Refuse();
  return server::PostsFormat::kBrindlet;
}

core::Awaitable<void> posts(web::Context& ctx, std::size_t cap, std::int64_t maxAge) {
  PublicQuery query(ctx);
  server::PostsQuery asked;
  asked.format = formatOf(query);
  asked.page = query.Integer("page", 1, INT32_MAX, 1);
  asked.size = query.Integer("size", 1, kMaxPageSize, 20);
  // The link stays unset unless the parameter was sent, so the 0 given for an absent one is never
  // used.
  if (query.Text("link")) asked.link = query.Integer("link", 1, INT64_MAX, 0);
  if (query.Bad()) co_return AnswerBadParameter(ctx);
  const server::PostsText text = co_await server::ReadPostsText(asked, cap);
  if (text.err) {
    logReadFailure("PublicPosts", text.err);
    co_return AnswerSystemError(ctx);
  }
  // Whether the link exists is known only after the read, so this refusal cannot join the check
  // above.
  if (text.unknownLink) co_return AnswerBadParameter(ctx);
  AnswerCacheable(ctx, kPublicJsonType, text.body, maxAge);
}

core::Awaitable<void> randomPost(web::Context& ctx, std::size_t cap) {
  const server::PostsText text = co_await server::ReadRandomPostText(cap);
  if (text.err) {
    logReadFailure("PublicRandomPost", text.err);
    co_return AnswerSystemError(ctx);
  }
  AnswerUncached(ctx, text.body);
}

}  // namespace

void PublicPostsRoutes(web::RouterGroup& rg, const settings::feedsStruct& settings, std::int64_t maxAge) {
  // Taken out as a number: the handlers capture copies and pass them by value into the coroutines.
  const auto cap = static_cast<std::size_t>(settings.MaxPosts);
  ReadableRoute(
      rg, "/posts",
      web::Handler([cap, maxAge](web::Context& ctx) { return posts(ctx, cap, maxAge); }, "routes.publicPosts"));
  ReadableRoute(rg, "/posts/random",
                web::Handler([cap](web::Context& ctx) { return randomPost(ctx, cap); }, "routes.publicRandomPost"));
}

}  // namespace routes
