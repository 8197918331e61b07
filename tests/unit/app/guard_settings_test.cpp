/*
 * Covers the [guard] section in three steps: parsing over the defaults, the range check on the
 * parsed values, and the search for the section's header line.
 */
#include "settings/guard_section.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dao/ini_tool.hpp"

namespace dao {
using settings::GuardSettingsProblem;
using settings::guardStruct;
namespace {

TEST(GuardSettingsTest, AbsentKeysKeepTheirDefaults) {
  guardStruct settings;
  // Only one key is given, so a parser that reset the whole struct would show up in the other four
  // values.
  ASSERT_FALSE(FillFromLines({"[guard]\n", "apply_burst=7\n"}, "guard", settings));
  EXPECT_EQ(settings.ApplyPerHour, 10);
  EXPECT_EQ(settings.ApplyBurst, 7);
  EXPECT_EQ(settings.MaxWaiting, 1000);
  EXPECT_EQ(settings.RefuseDuplicates, 1);
  EXPECT_EQ(settings.ApplyPeriod, 3600);
  EXPECT_TRUE(GuardSettingsProblem(settings).empty());
}

TEST(GuardSettingsTest, RefusesValuesOutOfRange) {
  const std::vector<std::string> bad = {"apply_per_hour=0", "apply_burst=0", "max_waiting=-1", "refuse_duplicates=2",
                                        "apply_period=0"};
  for (const std::string& line : bad) {
    guardStruct settings;
    ASSERT_FALSE(FillFromLines({"[guard]\n", line + "\n"}, "guard", settings));
    EXPECT_FALSE(GuardSettingsProblem(settings).empty()) << line;
  }
  // Zero is in range for these two keys, while max_waiting=-1 and refuse_duplicates=2 are refused
  // above.
  guardStruct off;
  ASSERT_FALSE(FillFromLines({"[guard]\n", "refuse_duplicates=0\n", "max_waiting=0\n"}, "guard", off));
  EXPECT_TRUE(GuardSettingsProblem(off).empty());
}

// The header must fill its line: a CRLF ending is accepted, but a blank after the bracket is not,
// and keys alone make no section.
TEST(GuardSettingsTest, FindsTheSectionHeaderLine) {
  EXPECT_TRUE(ini::HasHeader({"[mysql]\n", "[guard]\r\n"}, "guard"));
  EXPECT_TRUE(ini::HasHeader({"[guard]\n"}, "guard"));
  EXPECT_FALSE(ini::HasHeader({"[mysql]\n", "apply_burst=5\n"}, "guard"));
  EXPECT_FALSE(ini::HasHeader({"[guard] \n"}, "guard"));
  EXPECT_FALSE(ini::HasHeader({}, "guard"));
}

}  // namespace
}  // namespace dao
