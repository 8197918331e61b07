/*
 * Feeds single-key [feeds] sections through the line parser and expects the range check, not the
 * parser, to refuse the bad values.
 */
#include "settings/feeds_section.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dao/ini_tool.hpp"

namespace {

using settings::FeedsSettingsProblem;
using settings::feedsStruct;

// The parser must take the lines without an error even when a value is out of range, or the range
// check would be judged on half-filled settings.
feedsStruct filled(const std::vector<std::string>& lines) {
  feedsStruct settings;
  EXPECT_FALSE(dao::FillFromLines(lines, "feeds", settings));
  return settings;
}

TEST(FeedsSettingsTest, RefusesValuesOutOfRangeAndTakesTheOthers) {
  const std::vector<std::string> bad = {"fetch_minutes=0", "feeds_concurrency=0",   "posts_per_link=0",
                                        "keep_days=0",     "max_posts=0",           "feed_max_bytes=0",
                                        "fetch_period=0",  "feeds_allow_private=2", "feeds_private_exempt=10.0.0.0/33"};
  for (const std::string& line : bad) {
    EXPECT_FALSE(FeedsSettingsProblem(filled({"[feeds]\n", line + "\n"})).empty()) << line;
  }
  const feedsStruct defaults = filled({"[feeds]\n"});
  EXPECT_TRUE(FeedsSettingsProblem(defaults).empty());
  // The lowest accepted values, 1 minute and a period of 1, with an exempt list that mixes a
  // prefix and a bare IPv6 address.
  const feedsStruct on = filled({"[feeds]\n", "feeds_allow_private=1\n", "feeds_private_exempt=127.0.0.2/32, ::1\n",
                                 "fetch_minutes=1\n", "fetch_period=1\n"});
  EXPECT_TRUE(FeedsSettingsProblem(on).empty()) << FeedsSettingsProblem(on);
}

}  // namespace
