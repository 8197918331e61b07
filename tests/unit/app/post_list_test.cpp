#include "server/post_list.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

dao::ShownPostRow post(std::int64_t link, std::int64_t published) {
  dao::ShownPostRow row;
  row.LinkID = link;
  row.PublishedAt = published;
  row.Url = std::to_string(link) + "/" + std::to_string(published);
  return row;
}

std::vector<std::string> urls(const std::vector<dao::ShownPostRow>& rows) {
  std::vector<std::string> out;
  for (const dao::ShownPostRow& row : rows) out.push_back(row.Url);
  return out;
}

struct capCase {
  const char* name;
  std::vector<dao::ShownPostRow> rows;
  std::size_t cap;
  std::vector<std::string> kept;  // newest first
};

class CappedPostsTest : public testing::TestWithParam<capCase> {};

TEST_P(CappedPostsTest, KeepsEachLinksNewestFirstThenTheRestByDate) {
  EXPECT_EQ(urls(server::CappedPosts(GetParam().rows, GetParam().cap)), GetParam().kept);
}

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
        capCase{"TiesByLink", {post(2, 7), post(1, 7)}, 1, {"1/7"}}, capCase{"Empty", {}, 3, {}}),
    [](const testing::TestParamInfo<capCase>& info) { return info.param.name; });

}  // namespace
