/*
 * Checks two decisions made after a feed is fetched: which of the parsed posts are kept, and which
 * address the feed has from then on. Posts pass through removal of repeats, an age limit, a
 * newest-first order and a maximum count; the address follows the redirects of the fetch. The time
 * is passed in as a fixed number, so the results do not depend on the clock.
 */
#include "feeds/fetch_rules.hpp"

#include <gtest/gtest.h>

namespace {

constexpr std::int64_t kNow = 1799038800000;
constexpr std::int64_t kDay = 86400000;

feeds::ParsedPost post(std::string key, std::string url, std::optional<std::int64_t> published) {
  return {std::move(key), "t", std::move(url), "", published, std::nullopt};
}

std::vector<std::string> keys(const std::vector<dao::PostWrite>& posts) {
  std::vector<std::string> out;
  for (const dao::PostWrite& p : posts) out.push_back(p.Key);
  return out;
}

// The first "a" wins although its repeat is newer, and "b" goes because its link is taken. "old"
// is a day past the 60-day limit. "undated" ranks as if published now, and "d" is fourth where
// three are allowed.
TEST(PostsToKeepTest, FirstOfAKeyOrALinkNewestFirstWithinTheRules) {
  const std::vector<feeds::ParsedPost> read{post("a", "u/a", kNow - 3 * kDay),
                                            post("a", "u/other", kNow - kDay),  // the same key
                                            post("b", "u/a", kNow - kDay),      // the same link
                                            post("c", "u/c", kNow - 2 * kDay),
                                            post("old", "u/old", kNow - 61 * kDay),
                                            post("undated", "u/undated", std::nullopt),
                                            post("d", "u/d", kNow - 4 * kDay)};
  const feeds::KeepRules rules{3, 60 * kDay};
  EXPECT_EQ(keys(feeds::PostsToKeep(read, kNow, rules)), (std::vector<std::string>{"undated", "c", "a"}));
}

TEST(PostsToKeepTest, ADateFarAheadIsDroppedAndTheTimeFirstSeenTakesItsPlace) {
  // Without its date "ahead" ranks at now, so "soon", a day later, comes first.
  const std::vector<dao::PostWrite> kept = feeds::PostsToKeep(
      {post("ahead", "u/1", kNow + 3 * kDay), post("soon", "u/2", kNow + kDay)}, kNow, {5, 60 * kDay});
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0].Key, "soon");  // a day ahead is kept as it came, newer than now
  EXPECT_EQ(kept[0].PublishedMs, kNow + kDay);
  EXPECT_EQ(kept[1].Key, "ahead");
  EXPECT_FALSE(kept[1].PublishedMs);
}

outbound::Redirect hop(std::string to, outbound::RedirectKind kind) { return {"", std::move(to), 0, kind}; }

TEST(MovedAddressTest, FollowsOnlyTheLeadingPermanentRedirects) {
  using outbound::RedirectKind;
  outbound::FetchResult result;
  EXPECT_EQ(feeds::MovedAddress(result, "a"), "a");
  result.redirects = {hop("b", RedirectKind::kPermanent), hop("c", RedirectKind::kPermanent)};
  EXPECT_EQ(feeds::MovedAddress(result, "a"), "c");
  // The temporary hop to "c" ends the run, so the permanent one after it does not count.
  result.redirects = {hop("b", RedirectKind::kPermanent), hop("c", RedirectKind::kTemporary),
                      hop("d", RedirectKind::kPermanent)};
  EXPECT_EQ(feeds::MovedAddress(result, "a"), "b");
  result.redirects = {hop("b", RedirectKind::kTemporary), hop("c", RedirectKind::kPermanent)};
  EXPECT_EQ(feeds::MovedAddress(result, "a"), "a");
}

}  // namespace
