/*
 * Checks how a settings path is resolved: a non-empty BRINDLET_CONFIG is returned as it stands,
 * otherwise the name is taken relative to the directory of the given source location. Each test
 * sets or unsets the variable first, so the outside environment has no influence.
 */
#include <gtest/gtest.h>

#include <source_location>
#include <string>

#include "dao/ini_tool.hpp"
#include "scratch.hpp"

namespace dao_ini_test {
namespace {

class ResolvePathTest : public ::testing::Test {
 protected:
  ScopedEnv config_{"BRINDLET_CONFIG"};
};

// The location is that of this function, hence of this test file.
std::string ThisDirectory() {
  const std::string file = std::source_location::current().file_name();
  return file.substr(0, file.rfind('/'));
}

TEST_F(ResolvePathTest, RelativeToTheCallersSourceFile) {
  config_.Unset();
  const std::string resolved = dao::ResolvePath("./x.ini", std::source_location::current());
  ASSERT_FALSE(resolved.empty());
  EXPECT_EQ(resolved.front(), '/') << resolved;
  EXPECT_TRUE(resolved.ends_with("/tests/unit/dao_ini/x.ini")) << resolved;
  EXPECT_EQ(resolved, ThisDirectory() + "/x.ini");
}

// Two steps up from tests/unit/dao_ini lead to tests, and no ".." may remain.
TEST_F(ResolvePathTest, ParentElementsLeaveTheSourceDirectory) {
  config_.Unset();
  const std::string resolved = dao::ResolvePath("../../secret.ini", std::source_location::current());
  EXPECT_EQ(resolved.front(), '/') << resolved;
  EXPECT_TRUE(resolved.ends_with("/tests/secret.ini")) << resolved;
  EXPECT_EQ(resolved.find(".."), std::string::npos) << resolved;
}

// Neither the double slash nor the ".." is tidied, and a relative value stays relative.
TEST_F(ResolvePathTest, ConfigVariableNamesTheFileUnchanged) {
  config_.Set("/etc/brindlet//conf/../secret.ini");
  EXPECT_EQ(dao::ResolvePath("../../secret.ini", std::source_location::current()), "/etc/brindlet//conf/../secret.ini");
  config_.Set("relative.ini");
  EXPECT_EQ(dao::ResolvePath("../../secret.ini", std::source_location::current()), "relative.ini");
}

TEST_F(ResolvePathTest, EmptyConfigVariableIsIgnored) {
  config_.Set("");
  EXPECT_EQ(dao::ResolvePath("x.ini", std::source_location::current()), ThisDirectory() + "/x.ini");
}

}  // namespace
}  // namespace dao_ini_test
