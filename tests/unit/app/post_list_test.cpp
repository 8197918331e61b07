/*
 * Checks how server::CappedPosts cuts a list of posts down to a cap. The newest post of each link
 * has first claim on the places, the places left over go to the other posts by date, and the
 * result is ordered newest first. Each case pairs rows and a cap with the expected rows, which are
 * compared as short strings so that a mismatch can be read at once.
 */
#include "server/post_list.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Post `link`/`published`, its id telling the order it was stored in.
dao::PostOrderRow post(std::int64_t link, std::int64_t published, std::int64_t id = 0) { return {id, link, published}; }

// Writes a row as link/published and adds the id only when it is not 0, so only the case about
// ties has to spell ids out: post(1, 7, 3) becomes "1/7#3".
std::vector<std::string> urls(const std::vector<dao::PostOrderRow>& rows) {
  std::vector<std::string> out;
  for (const dao::PostOrderRow& row : rows) {
    out.push_back(std::to_string(row.LinkID) + "/" + std::to_string(row.PublishedAt) +
                  (row.ID != 0 ? "#" + std::to_string(row.ID) : ""));
  }
  return out;
}

struct capCase {
  const char* name;
  std::vector<dao::PostOrderRow> rows;
  std::size_t cap;
  std::vector<std::string> kept;  // newest first
};

class CappedPostsTest : public testing::TestWithParam<capCase> {};

TEST_P(CappedPostsTest, KeepsEachLinksNewestFirstThenTheRestByDate) {
  EXPECT_EQ(urls(server::CappedPosts(GetParam().rows, GetParam().cap)), GetParam().kept);
}

// In TheRestByDate the cap is 3: 1/100 and 2/5 go in as the newest of their links, and the one
// place left goes to 1/99, not 1/98. Sorted by date, 2/5 then comes last. In the case of ties all
// dates are 7, so id 3 beats id 2 within link 1, and link 1 comes before link 2.
INSTANTIATE_TEST_SUITE_P(
    Lists, CappedPostsTest,
    testing::Values(
        capCase{"UnderTheCap", {post(1, 10), post(2, 30), post(1, 20)}, 5, {"2/30", "1/20", "1/10"}},
        capCase{"OneBusyLinkLeavesRoomForTheOthers",
                {post(1, 100), post(1, 99), post(1, 98), post(2, 5), post(3, 4)},
                3,
                {"1/100", "2/5", "3/4"}},
        capCase{"TheRestByDate", {post(1, 100), post(1, 99), post(1, 98), post(2, 5)}, 3, {"1/100", "1/99", "2/5"}},
        capCase{"MoreLinksThanTheCapTheNewestLinksWin",
                {post(1, 1), post(2, 50), post(3, 40), post(2, 60)},
                2,
                {"2/60", "3/40"}},
        capCase{"TiesByLinkThenTheLaterStored", {post(2, 7, 1), post(1, 7, 2), post(1, 7, 3)}, 2, {"1/7#3", "2/7#1"}},
        capCase{"Empty", {}, 3, {}}),
    [](const testing::TestParamInfo<capCase>& info) { return info.param.name; });

}  // namespace
