#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "dao/ini_tool.hpp"
#include "scratch.hpp"

namespace dao_ini_test {
namespace {

using ::testing::AllOf;
using ::testing::ExitedWithCode;
using ::testing::HasSubstr;
using ::testing::Not;

class LoadTest : public ::testing::Test {
 protected:
  ScopedEnv config_{"BRINDLET_CONFIG"};
  ScratchDir dir_;
};

// Without BRINDLET_CONFIG the path is taken relative to this test file, which
// shows that the default argument records the caller and not ini_tool.
TEST_F(LoadTest, FindsFileNextToTheCaller) {
  config_.Unset();
  Settings s;
  dao::Load("testdata/../testdata/sample.ini", "mysql", s);
  EXPECT_EQ(s, (Settings{"blog", "writer", 3306, "not-a-real-password", "127.0.0.1", 0.5}));
}

TEST_F(LoadTest, ConfigVariableOverridesTheLocation) {
  config_.Set(dir_.Write("elsewhere.ini", "[mysql]\nuser=other\nport=1\n"));
  Settings s;
  s.Ip = "kept";
  dao::Load("testdata/sample.ini", "mysql", s);
  EXPECT_EQ(s.User, "other");
  EXPECT_EQ(s.Port, 1);
  EXPECT_EQ(s.Ip, "kept");
  EXPECT_EQ(s.DbName, "");
}

TEST_F(LoadTest, EmptyConfigVariableIsIgnored) {
  config_.Set("");
  Settings s;
  dao::Load("testdata/sample.ini", "mysql", s);
  EXPECT_EQ(s.User, "writer");
}

// Every section comes from the lines of one read: a file changed or removed
// after the first Load is not read again.
TEST_F(LoadTest, SectionsAreFilledFromOneReadOfTheFile) {
  const std::string file = dir_.Write("once.ini", "[mysql]\nuser=first\n[admin]\nip=from-admin\n");
  config_.Set(file);
  Settings mysql;
  dao::Load("secret.ini", "mysql", mysql);
  dir_.Write("once.ini", "[mysql]\nuser=second\n");
  Settings admin;
  dao::Load("secret.ini", "admin", admin);
  std::filesystem::remove(file);
  Settings again;
  dao::Load("secret.ini", "mysql", again);
  EXPECT_EQ(mysql.User, "first");
  EXPECT_EQ(admin.Ip, "from-admin");
  EXPECT_EQ(admin.User, "");
  EXPECT_EQ(again.User, "first");
  EXPECT_EQ(&dao::LinesReadOnce(file), &dao::LinesReadOnce(file));
}

// Without the section's header nothing is read, not even from the first line.
TEST_F(LoadTest, LoadIfPresentNeedsTheHeader) {
  config_.Set(dir_.Write("headers.ini", "user=early\n[admin]\nip=a\n"));
  Settings s;
  EXPECT_FALSE(dao::LoadIfPresent("secret.ini", "mysql", s));
  EXPECT_EQ(s.User, "");
  EXPECT_TRUE(dao::LoadIfPresent("secret.ini", "admin", s));
  EXPECT_EQ(s.Ip, "a");
}

using LoadDeathTest = LoadTest;

TEST_F(LoadDeathTest, MissingFileExitsWithPathAndReason) {
  config_.Unset();
  Settings s;
  const std::string expected = dao::ResolvePath("testdata/missing.ini", std::source_location::current());
  EXPECT_EXIT(dao::Load("testdata/missing.ini", "mysql", s), ExitedWithCode(2),
              HasSubstr("brindlet: settings file: open " + expected + ": no such file or directory\n"));
}

TEST_F(LoadDeathTest, MissingConfiguredFileExits) {
  const std::string missing = dir_.Path("nowhere/secret.ini");
  config_.Set(missing);
  Settings s;
  EXPECT_EXIT(dao::Load("testdata/sample.ini", "mysql", s), ExitedWithCode(2),
              HasSubstr("open " + missing + ": no such file or directory"));
}

// The diagnostic names the file but never a value from it.
TEST_F(LoadDeathTest, MalformedFileExitsWithoutShowingValues) {
  const struct {
    const char* name;
    std::string content;
  } cases[] = {
      {"two equals", "[mysql]\npassword=hunter2\nuser=a=hunter3\n"},
      {"no equals", "[mysql]\npassword=hunter2\nhunter3\n"},
      {"bad integer", "[mysql]\npassword=hunter2\nport=hunter3\n"},
  };
  for (const auto& c : cases) {
    const std::string file = dir_.Write("bad.ini", c.content);
    config_.Set(file);
    Settings s;
    EXPECT_EXIT(dao::Load("secret.ini", "mysql", s), ExitedWithCode(2),
                AllOf(HasSubstr("brindlet: settings file " + file + ": ini 格式错误\n"), Not(HasSubstr("hunter"))))
        << c.name;
  }
}

}  // namespace
}  // namespace dao_ini_test
