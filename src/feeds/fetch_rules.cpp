/*
 * Turns the report of a finished fetch into the record to store. WriteOf drives it: the outcome
 * word decides the failure count, that count feeds the delay until the next fetch, and the posts
 * pass through PostsToKeep. MovedAddress stands apart and only reads a redirect chain. Nothing
 * here reads a clock or keeps state; the time comes in as nowMs.
 */
#include "feeds/fetch_rules.hpp"

#include <algorithm>
#include <set>

#include "feeds/plain_text.hpp"

namespace feeds {

namespace {

// The longest key kept (characters of its column).
constexpr std::size_t kKeyChars = 2048;

// Any word outside these three counts as a failure, so "gone" and "not_feed" do too.
bool failed(std::string_view outcome) { return outcome != "ok" && outcome != "not_modified" && outcome != "no_feed"; }

// Doubles the interval for each failure after the first: with 30 minutes and a longest of 1440,
// failures 1, 2, 3 wait 30, 60, 120, and the seventh 1440 instead of 1920. Stopping at the longest
// also keeps a large count from overflowing.
std::int64_t backOff(const ScheduleRules& schedule, std::int64_t failures) {
  std::int64_t delay = schedule.intervalMs;
  for (std::int64_t i = 1; i < failures && delay < schedule.longestMs; ++i) delay *= 2;
  return std::min(delay, schedule.longestMs);
}

// "gone" has to be tested first, since failed() is true for it as well. A Retry-After replaces the
// back-off, even when it is shorter.
std::int64_t delayOf(const FetchReport& report, const ScheduleRules& schedule, std::int64_t failures) {
  if (report.outcome == "no_feed" || report.outcome == "gone") return schedule.longestMs;
  if (!failed(report.outcome)) return schedule.intervalMs;
  if (report.retryAfterSeconds > 0) return std::min(report.retryAfterSeconds * 1000, schedule.longestMs);
  return backOff(schedule, failures);
}

}  // namespace

std::vector<dao::PostWrite> PostsToKeep(std::vector<ParsedPost> posts, std::int64_t nowMs, const KeepRules& rules) {
  std::set<std::string> keys;
  std::set<std::string> urls;
  std::vector<dao::PostWrite> kept;
  for (ParsedPost& post : posts) {
    post.key = CutToCharacters(post.key, kKeyChars);
    // A post dropped here or below still holds its key, so a later one sharing it is dropped too.
    if (!keys.insert(post.key).second || !urls.insert(post.url).second) continue;
    if (post.publishedMs && *post.publishedMs > nowMs + kAheadMs) post.publishedMs.reset();
    if (post.updatedMs && *post.updatedMs > nowMs + kAheadMs) post.updatedMs.reset();
    if (post.publishedMs && *post.publishedMs < nowMs - rules.keepMs) continue;
    kept.push_back({std::move(post.key), std::move(post.url), std::move(post.title), std::move(post.summary),
                    post.publishedMs, post.updatedMs});
  }
  // A post without a date is new now.
  std::stable_sort(kept.begin(), kept.end(), [nowMs](const dao::PostWrite& a, const dao::PostWrite& b) {
    // Equal dates keep the feed's order, as the sort is stable.
    return a.PublishedMs.value_or(nowMs) > b.PublishedMs.value_or(nowMs);
  });
  if (kept.size() > static_cast<std::size_t>(rules.perLink)) kept.resize(static_cast<std::size_t>(rules.perLink));
  return kept;
}

std::string MovedAddress(const outbound::FetchResult& result, std::string address) {
  for (const outbound::Redirect& redirect : result.redirects) {
    if (redirect.kind != outbound::RedirectKind::kPermanent || redirect.to.empty()) break;
    address = redirect.to;
  }
  return address;
}

dao::FeedWrite WriteOf(const dao::DueFeed& feed, const std::string& claim, FetchReport report,
                       const ScheduleRules& schedule, const KeepRules& keep, std::int64_t nowMs) {
  dao::FeedWrite write;
  write.LinkID = feed.LinkID;
  write.Claim = claim;
  write.FeedUrl = std::move(report.feedUrl);
  write.Origin = std::move(report.origin);
  write.Discovered = report.discovered;
  write.Outcome = report.outcome;
  write.HttpStatus = report.httpStatus;
  write.Failures = failed(report.outcome) ? feed.Failures + 1 : 0;
  write.Ok = report.outcome == "ok" || report.outcome == "not_modified";
  write.Gone = report.outcome == "gone";
  // Needs write.Failures, set above.
  write.DelayMs = delayOf(report, schedule, write.Failures);
  // After a failure at a changed address neither branch runs: validators belong to the address
  // that gave them.
  if (report.outcome == "ok") {
    write.Etag = std::move(report.etag);
    write.LastModified = std::move(report.lastModified);
  } else if (write.FeedUrl == feed.FeedUrl) {
    // The copy the validators came from is still the one kept.
    write.Etag = feed.Etag;
    write.LastModified = feed.LastModified;
  }
  if (report.posts) write.Posts = PostsToKeep(std::move(*report.posts), nowMs, keep);
  return write;
}

}  // namespace feeds
