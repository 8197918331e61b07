#pragma once

// The feeds' store: one `feeds` row per shown link, claimed by one server at
// a time, and the posts read from the feeds in `feed_posts`. Every time is
// compared and written with the database's clock (UTC milliseconds), so that
// several servers agree.

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/error.hpp"
#include "core/fields.hpp"
#include "sql/sql.hpp"

namespace dao {

// How long a claim holds before another server may take the feed: long
// enough for a discovery's fetches one after the other.
inline constexpr std::int64_t kFeedClaimMs = 300000;

// A feed due for a fetch, with what its row holds (NULLs as empty).
struct DueFeed {
  std::int64_t LinkID = 0;
  std::string SiteLink;
  std::string FeedUrl;  // empty: none known
  std::string Origin;   // "owner", "page", "path"; empty: none known
  std::string Etag;
  std::string LastModified;
  std::int64_t Failures = 0;

  static constexpr auto Fields() {
    return std::tuple{core::Column("linkId", &DueFeed::LinkID, "link_id"),
                      core::Column("siteLink", &DueFeed::SiteLink, "siteLink"),
                      core::Column("feedUrl", &DueFeed::FeedUrl, "feed_url"),
                      core::Column("origin", &DueFeed::Origin, "origin"),
                      core::Column("etag", &DueFeed::Etag, "etag"),
                      core::Column("lastModified", &DueFeed::LastModified, "last_modified"),
                      core::Column("failures", &DueFeed::Failures, "failures")};
  }
};

// A post to keep, as the feed gave it.
struct PostWrite {
  std::string Key;
  std::string Url;
  std::string Title;
  std::string Summary;
  std::optional<std::int64_t> PublishedMs;  // none: the time it is first seen
  std::optional<std::int64_t> UpdatedMs;
};

// What a finished fetch writes.
struct FeedWrite {
  std::int64_t LinkID = 0;
  std::string Claim;         // the claim the fetch ran under
  std::string FeedUrl;       // empty: none
  std::string Origin;        // empty: none
  bool Discovered = false;   // a discovery ran (its time is kept)
  std::string Etag;          // empty: none
  std::string LastModified;  // empty: none
  std::string Outcome;
  std::int64_t HttpStatus = 0;  // 0: none
  std::int64_t Failures = 0;    // in a row, this one counted
  bool Ok = false;              // the feed answered (read or not modified)
  bool Gone = false;
  std::int64_t DelayMs = 0;  // until the next fetch
  // Read from the feed: replaces nothing, adds and updates; none: the
  // posts are left as they are.
  std::optional<std::vector<PostWrite>> Posts;
};

struct PostRules {
  std::int64_t perLink = 5;  // the newest kept of a link
  std::int64_t keepMs = 0;   // older posts by their date go
};

// Gives every shown link without a row a row of its own, due at a random
// moment of the next `spreadMs`, so that the fetches spread over it.
core::Awaitable<core::Error> AddMissingFeeds(std::int64_t spreadMs);

// Up to `limit` feeds of shown links due now, not gone and claimed by nobody
// (or by a claim that has expired), the earliest due first.
core::Awaitable<core::Error> QueryDueFeeds(std::int64_t limit, std::vector<DueFeed>& out);

// The feed of the shown link `linkID`, its row made when it has none;
// `found` is false when no shown link has the id.
core::Awaitable<core::Error> QueryShownFeed(std::int64_t linkID, DueFeed& feed, bool& found);

// Claims a due feed for `claimMs` under `claim`: `won` is true for exactly
// one of the servers trying.
core::Awaitable<core::Error> ClaimFeed(std::int64_t linkID, const std::string& claim, std::int64_t claimMs, bool& won);

// Claims a feed whatever its due time (the operator's fetch now), unless a
// live claim of another holds it.
core::Awaitable<core::Error> ClaimFeedNow(std::int64_t linkID, const std::string& claim, bool& won);

// Writes the fetch's record and its posts in one transaction while its claim
// still holds (`written` says), ends the claim, then drops the link's posts
// beyond `rules`. `added`: the posts new to the store.
core::Awaitable<core::Error> WriteFeedFetch(const FeedWrite& fetch, const PostRules& rules, bool& written,
                                            std::int64_t& added);

// Ends every claim whose name starts with `claimPrefix` and "-".
core::Awaitable<core::Error> ReleaseFeedClaims(const std::string& claimPrefix);

// Removes the posts of every link older than `keepMs` by their date.
core::Awaitable<core::Error> DeleteOldPosts(std::int64_t keepMs);

// Feeds whose last fetch failed (no feed found and gone ones aside).
core::Awaitable<core::Error> CountFailingFeeds(std::int64_t& count);

// The owner's address for the feed of link `linkID` (it wins over discovery
// and clears gone, the validators and the last outcome), or none to discover
// it again; the next fetch is due at once. `found` is false when no link has the id.
core::Awaitable<core::Error> SetFeedAddress(std::int64_t linkID, const std::optional<std::string>& url, bool& found);

}  // namespace dao
