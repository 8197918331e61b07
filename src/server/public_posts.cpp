/*
 * Turns stored posts and feed states into the JSON body of the public post list, in one of two
 * layouts, or of a single random post. Both entry points go through readList, which caps light
 * order rows first and loads full posts only for those that remain. The page is cut after that, so
 * a list's totals and statistics cover the whole capped list and not the page. A failed read ends
 * the request early with err set and an empty body.
 */
#include "server/public_posts.hpp"

#include <algorithm>
#include <map>
#include <cstdio>
#include <random>
#include <set>

#include "core/instant.hpp"
#include "json/writer.hpp"
#include "message/public_posts.hpp"
#include "server/link_health.hpp"
#include "server/post_list.hpp"

namespace server {

namespace {

core::Instant instantOf(std::int64_t ms) {
  // Rounds down for times before 1970 too, so the nanosecond part is never negative: -1500 ms
  // gives -((1500 + 999) / 1000) = -2 s, which leaves 500 ms, or 500000000 ns.
  const std::int64_t seconds = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
  return core::Instant{seconds, static_cast<std::int32_t>((ms - seconds * 1000) * 1000000)};
}

// The local date ("YYYY-MM-DD"), and with `clock` its time ("YYYY-MM-DD HH:MM:SS").
std::string localText(std::int64_t ms, bool clock) {
  const core::DateTime t = core::ToLocal(instantOf(ms));
  char text[32];
  if (clock) {
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
  } else {
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", t.year, t.month, t.day);
  }
  return text;
}

message::PublicPost publicPostOf(const dao::ShownPostRow& row) {
  message::PublicPost post;
  post.Title = row.Title;
  post.Url = row.Url;
  post.Summary = row.Summary;
  post.PublishedAt = FormatUtcSeconds(row.PublishedAt);
  // A negative time stands for a post with no update time; the field then keeps its default.
  if (row.UpdatedAt >= 0) post.UpdatedAt = FormatUtcSeconds(row.UpdatedAt);
  post.Link = {row.LinkID, row.SiteName, row.SiteLink, row.ImgLink};
  return post;
}

// Starts from -1, so the result is negative when there are no feeds or none has a fetch time;
// callers test for >= 0 before they format it.
std::int64_t lastFetch(const std::vector<dao::ShownFeedRow>& feeds) {
  std::int64_t last = -1;
  for (const dao::ShownFeedRow& feed : feeds) last = std::max(last, feed.FetchedAt);
  return last;
}

// An empty outcome is not a failure, and neither is a site without a feed.
bool failing(const dao::ShownFeedRow& feed) {
  return !feed.Outcome.empty() && feed.Outcome != "ok" && feed.Outcome != "not_modified" && feed.Outcome != "no_feed";
}

// The range [first, last) of `count` items that `query`'s page holds.
std::pair<std::size_t, std::size_t> pageOf(const PostsQuery& query, std::size_t count) {
  const std::size_t size = static_cast<std::size_t>(query.size);
  // Pages count from 1, and page and size must be at least 1 because both end up unsigned. For 45
  // items of size 20, page 3 gives [40, 45) and page 4 gives [45, 45), which is an empty page and
  // not an error.
  const std::size_t first = std::min(count, static_cast<std::size_t>(query.page - 1) * size);
  return {first, std::min(count, first + size)};
}

std::string brindletText(const std::vector<dao::ShownPostRow>& posts, const std::vector<dao::ShownFeedRow>& feeds,
                         std::pair<std::size_t, std::size_t> page) {
  message::PublicPostsResp resp;
  for (std::size_t i = page.first; i < page.second; ++i) resp.Posts.push_back(publicPostOf(posts[i]));
  // Counts the posts passed in, not those on the page; for a random post that makes it 1 or 0.
  resp.Total = static_cast<std::int64_t>(posts.size());
  if (const std::int64_t last = lastFetch(feeds); last >= 0) resp.UpdatedAt = FormatUtcSeconds(last);
  return json::Encode(resp);
}

std::string fcircleText(const std::vector<dao::ShownPostRow>& posts, const std::vector<dao::ShownFeedRow>& feeds,
                        std::pair<std::size_t, std::size_t> page) {
  message::FcirclePostsResp resp;
  std::set<std::int64_t> active;
  // A link is active when at least one of its posts is in the capped list; the set counts it once
  // however many it has.
  for (const dao::ShownPostRow& post : posts) active.insert(post.LinkID);
  message::FcircleStatistics& stats = resp.StatisticalData;
  stats.FriendsNum = static_cast<std::int64_t>(feeds.size());
  stats.ActiveNum = static_cast<std::int64_t>(active.size());
  stats.ErrorNum = std::count_if(feeds.begin(), feeds.end(), failing);
  stats.ArticleNum = static_cast<std::int64_t>(posts.size());
  if (const std::int64_t last = lastFetch(feeds); last >= 0) stats.LastUpdatedTime = localText(last, true);
  for (std::size_t i = page.first; i < page.second; ++i) {
    const dao::ShownPostRow& post = posts[i];
    const std::string created = localText(post.PublishedAt, false);
    // The number runs through the whole list, so page 2 of size 20 starts at 21. A post with no
    // update time repeats its creation date.
    resp.ArticleData.push_back({static_cast<std::int64_t>(i + 1), post.Title, created,
                                post.UpdatedAt >= 0 ? localText(post.UpdatedAt, false) : created, post.Url,
                                post.SiteName, post.ImgLink});
  }
  return json::Encode(resp);
}

// The capped list of posts, newest first, and the shown links' feeds.
core::Awaitable<core::Error> readList(std::optional<std::int64_t> link, std::size_t cap,
                                      std::vector<dao::ShownPostRow>& posts, std::vector<dao::ShownFeedRow>& feeds) {
  if (core::Error err = co_await dao::QueryShownFeeds(feeds)) co_return err;
  std::vector<dao::PostOrderRow> order;
  if (core::Error err = co_await dao::QueryShownPostOrder(link, order)) co_return err;
  order = CappedPosts(std::move(order), cap);
  std::vector<std::int64_t> ids;
  // Maps a post's id to its place in the capped order, so that the full rows can be put back in
  // that order whatever order the query returns them in.
  std::map<std::int64_t, std::size_t> placeOf;
  for (const dao::PostOrderRow& row : order) {
    placeOf.emplace(row.ID, ids.size());
    ids.push_back(row.ID);
  }
  if (core::Error err = co_await dao::QueryPostsByID(ids, posts)) co_return err;
  // A post removed between the two reads is left out.
  std::sort(posts.begin(), posts.end(), [&placeOf](const dao::ShownPostRow& a, const dao::ShownPostRow& b) {
    // at() throws for an id that is not in the map, so this relies on the query returning only ids
    // it was asked for.
    return placeOf.at(a.ID) < placeOf.at(b.ID);
  });
  co_return core::Error();
}

}  // namespace

core::Awaitable<PostsText> ReadPostsText(const PostsQuery& query, std::size_t cap) {
  PostsText text;
  std::vector<dao::ShownPostRow> posts;
  std::vector<dao::ShownFeedRow> feeds;
  if ((text.err = co_await readList(query.link, cap, posts, feeds))) co_return text;
  if (query.link) {
    // The feeds decide whether a link is known, not the posts: a shown link with no posts yet gets
    // an empty list instead of unknownLink.
    text.unknownLink = std::none_of(feeds.begin(), feeds.end(),
                                    [&](const dao::ShownFeedRow& feed) { return feed.LinkID == *query.link; });
    if (text.unknownLink) co_return text;
  }
  const auto page = pageOf(query, posts.size());
  text.body =
      query.format == PostsFormat::kFcircle ? fcircleText(posts, feeds, page) : brindletText(posts, feeds, page);
  co_return text;
}

core::Awaitable<PostsText> ReadRandomPostText(std::size_t cap) {
  PostsText text;
  std::vector<dao::ShownPostRow> posts;
  std::vector<dao::ShownFeedRow> feeds;
  if ((text.err = co_await readList(std::nullopt, cap, posts, feeds))) co_return text;
  std::vector<dao::ShownPostRow> chosen;
  if (!posts.empty()) {
    // One generator per thread, seeded on first use, needs no lock. The distribution includes both
    // ends, hence size() - 1, which would wrap around for an empty list without the test above.
    static thread_local std::mt19937_64 random{std::random_device{}()};
    chosen.push_back(std::move(posts[std::uniform_int_distribution<std::size_t>(0, posts.size() - 1)(random)]));
  }
  // The feeds are still passed whole, so the answer carries the latest fetch time even when no
  // post was chosen.
  text.body = brindletText(chosen, feeds, {0, chosen.size()});
  co_return text;
}

}  // namespace server
