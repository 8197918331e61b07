#pragma once

// What a fetch of a feed comes to: the posts kept of what it read, the
// address it moved to, and when it is fetched next.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dao/feeds.hpp"
#include "feeds/post.hpp"
#include "outbound/fetch.hpp"

namespace feeds {

// A date more than this ahead of the clock is taken for wrong.
inline constexpr std::int64_t kAheadMs = 2 * 24 * 3600 * 1000;

struct KeepRules {
  std::int64_t perLink = 5;
  std::int64_t keepMs = 0;
};

// The posts of a feed read at `nowMs` that are kept, newest first: a date
// too far ahead dropped (the post then takes the time it is first seen),
// only the first of the posts sharing a key or a link, none older than
// keepMs, at most perLink.
std::vector<dao::PostWrite> PostsToKeep(std::vector<ParsedPost> posts, std::int64_t nowMs, const KeepRules& rules);

// The address a fetch of `address` leaves for the next: the target of the
// redirects that said the feed moved for good (301, 308), up to the first
// that did not.
std::string MovedAddress(const outbound::FetchResult& result, std::string address);

// How one fetch of a feed (a discovery included) ended.
struct FetchReport {
  bool stopped = false;  // ended by the stop: nothing is recorded
  std::string outcome;   // "ok", "not_modified", "no_feed", "not_feed", "gone", or the fetcher's word
  long httpStatus = 0;
  std::string feedUrl;  // where the feed is now; empty: none known
  std::string origin;   // "owner", "page", "path"; empty: none known
  bool discovered = false;
  std::string etag;  // the validators to send next time
  std::string lastModified;
  std::int64_t retryAfterSeconds = 0;  // what a 429 or a 503 asked for
  std::optional<std::vector<ParsedPost>> posts;
};

struct ScheduleRules {
  std::int64_t intervalMs = 0;  // between two fetches of a feed that answers
  std::int64_t longestMs = 0;   // the longest wait: "no feed" remembered, back-off and Retry-After at most
};

// The record written for `report` of `feed`'s fetch under `claim`, its posts
// those kept at `nowMs`.
dao::FeedWrite WriteOf(const dao::DueFeed& feed, const std::string& claim, FetchReport report,
                       const ScheduleRules& schedule, const KeepRules& keep, std::int64_t nowMs);

}  // namespace feeds
