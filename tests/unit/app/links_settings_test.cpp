/*
 * Checks the [links] section's defaults and its range check, with each settings value built by
 * parsing lines as a settings file would hold them.
 */
#include "settings/links_section.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dao/ini_tool.hpp"

namespace dao {
using settings::LinksSettingsProblem;
using settings::linksStruct;
namespace {

// EXPECT rather than ASSERT, because ASSERT can't be used in a function that returns a value; a
// parse error still fails the test.
linksStruct Filled(const std::vector<std::string>& lines) {
  linksStruct settings;
  EXPECT_FALSE(FillFromLines(lines, "links", settings));
  return settings;
}

TEST(LinksSettingsTest, AbsentKeysKeepTheirDefaults) {
  const linksStruct settings = Filled({"[links]\n", "site_url=https://blog.example\n"});
  EXPECT_EQ(settings.CheckHours, 24);
  EXPECT_EQ(settings.SiteUrl, "https://blog.example");
  EXPECT_EQ(settings.CheckConcurrency, 4);
  EXPECT_EQ(settings.HideAfterFailures, 0);
  EXPECT_EQ(settings.AllowPrivate, 0);
  EXPECT_EQ(settings.PrivateExempt, "");
  EXPECT_EQ(settings.CaFile, "");
  EXPECT_EQ(settings.CheckPeriod, 3600);
  EXPECT_TRUE(LinksSettingsProblem(settings).empty());
}

TEST(LinksSettingsTest, RefusesValuesOutOfRange) {
  // Each value stands alone in its section, so a refusal can only come from it. The last three
  // show that site_url needs a scheme, a host, and http or https as that scheme.
  const std::vector<std::string> bad = {
      "check_hours=0",         "check_concurrency=0",    "hide_after_failures=-1",
      "links_allow_private=2", "check_period=0",         "links_private_exempt=10.0.0.0/33",
      "site_url=blog.example", "site_url=https:///path", "site_url=ftp://blog.example"};
  for (const std::string& line : bad) {
    EXPECT_FALSE(LinksSettingsProblem(Filled({"[links]\n", line + "\n"})).empty()) << line;
  }
  // A port and a closing slash are allowed in site_url.
  const linksStruct on = Filled({"[links]\n", "links_allow_private=1\n", "hide_after_failures=3\n",
                                 "links_private_exempt=127.0.0.2/32, ::1\n", "site_url=http://blog.example:8080/\n"});
  EXPECT_TRUE(LinksSettingsProblem(on).empty()) << LinksSettingsProblem(on);
}

}  // namespace
}  // namespace dao
