/*
 * Runs the settings reader on real files: a text is written to a temporary file, read under the
 * process's own effective group, and the values and findings that come back are compared. A
 * finding has a text for the server and one for the tool, and the start-up cases skip those whose
 * server text is empty. They then take the first one left, so the order of the findings is itself
 * under test. The last test leaves files aside and checks how the path is chosen from the
 * environment.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "settings/settings.hpp"

namespace {

// A settings file of the test's own, mode 0600, removed at the end.
class SettingsFile {
 public:
  explicit SettingsFile(const std::string& text) {
    std::string pattern = (std::filesystem::temp_directory_path() / "settings_XXXXXX").string();
    // mkstemp writes the chosen name over the X's in place, so it needs a writable string. It also
    // creates the file, which reserves the name until the stream below opens it again.
    const int fd = ::mkstemp(pattern.data());
    ::close(fd);
    path_ = pattern;
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before its mode is set and it is read.
    std::ofstream(path_, std::ios::binary) << text;
    ::chmod(path_.c_str(), 0600);
  }
  ~SettingsFile() { std::filesystem::remove(path_); }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// Ends with a newline so that another section can be appended directly.
constexpr const char* kMysql = "[mysql]\ndbname=b\nuser=u\npassword=p\nip=127.0.0.1\nport=3306\n";
constexpr const char* kAdmin =
    "[admin]\ntoken_sha256="
    "93850b707585e404e4951a3ddc1f05a34b3d4f5fc081d616f46d8a2e8f1c8e68\n";

// The file is gone once this returns, so callers can use only what the Reading holds.
settings::Reading readText(const std::string& text) {
  const SettingsFile file(text);
  return settings::Read(file.Path(), ::getegid());
}

// The first finding that start-up acts on, as "<phase> <severity>: <text>".
std::string firstForStart(const settings::Reading& reading) {
  // Takes the findings in their stored order and does not rank them: a warning listed ahead of a
  // fatal one is what comes back.
  for (const settings::Finding& f : reading.findings) {
    if (f.serverText.empty()) continue;
    return std::string(f.phase == settings::Phase::kBeforeDatabase ? "before" : "after") +
           (f.severity == settings::Severity::kFatal ? " fatal: " : " warning: ") + f.serverText;
  }
  return "";
}

TEST(SettingsRead, CompleteFileHasNoFindingAndEveryRecord) {
  const settings::Reading r =
      readText(std::string(kMysql) + kAdmin + "[server]\nmax_body=5\ntrusted_proxies=127.0.0.1\n[guard]\n[links]\n");
  // No finding of either kind is allowed, and printing both texts shows which one turned up.
  for (const settings::Finding& f : r.findings) ADD_FAILURE() << f.serverText << " / " << f.toolText;
  EXPECT_TRUE(r.values.mysqlUsable);
  EXPECT_EQ(r.values.mysql.DbName, "b");
  EXPECT_EQ(r.values.server.MaxBody, 5);
  EXPECT_TRUE(r.values.trustedProxies.has_value());
  // The [guard] and [links] sections are empty in the text, so the header alone must be enough to
  // produce a record. [notify] has no header and must give none.
  EXPECT_TRUE(r.values.guard.has_value());
  EXPECT_TRUE(r.values.links.has_value());
  EXPECT_FALSE(r.values.notify.has_value());
}

struct startCase {
  const char* name;
  std::string text;
  std::string first;  // what start-up meets first
};

class StartFinding : public testing::TestWithParam<startCase> {};

// The order start-up has always checked in: [server]'s texts, the features'
// sections, [mysql], then after the database [admin]'s token and [server]'s bounds.
TEST_P(StartFinding, FirstIsWhereStartUpAlwaysStopped) {
  const startCase& c = GetParam();
  const SettingsFile file(c.text);
  const settings::Reading r = settings::Read(file.Path(), ::getegid());
  std::string expected = c.first;
  // The temporary file's name is known only at run time, so a case writes PATH where the message
  // names the file. Expectations without that word are left as they are.
  if (const std::size_t at = expected.find("PATH"); at != std::string::npos) expected.replace(at, 4, file.Path());
  EXPECT_EQ(firstForStart(r), expected);
}

// Many cases hold two faults and expect the one that is checked first. GuardBeforeMysql has a bad
// port in [mysql] and a zero apply_burst in [guard], and the [guard] message must win although its
// section comes later in the file. The case names become test names and must be unique.
INSTANTIATE_TEST_SUITE_P(
    Cases, StartFinding,
    testing::Values(
        startCase{"ProxiesBeforeGuard",
                  std::string(kMysql) + "[server]\ntrusted_proxies=localhost\n[guard]\napply_burst=0\n",
                  "before fatal: settings file: [server] trusted_proxies: \"localhost\" is no address or CIDR range"},
        startCase{"GuardBeforeMysql", "[mysql]\nport=x\n[guard]\napply_burst=0\n",
                  "before fatal: settings file: [guard] apply_burst must be at least 1"},
        startCase{"NotifyBeforeLinks", std::string(kMysql) + "[notify]\n[links]\ncheck_hours=0\n",
                  "before fatal: settings file: [notify] names no channel: webhook_url, or smtp_url with mail_from "
                  "and owner_mail or mail_applicants=1"},
        startCase{"LinksBeforePublic", std::string(kMysql) + "[links]\ncheck_hours=0\n[public]\npublic_max_age=-1\n",
                  "before fatal: settings file: [links] check_hours must be at least 1"},
        startCase{"PublicMaxAge", std::string(kMysql) + "[public]\npublic_max_age=-1\n",
                  "before fatal: settings file: [public] public_max_age must not be negative"},
        startCase{"PublicUrl", std::string(kMysql) + "[public]\npublic_url=blog.example\n",
                  "before fatal: settings file: [public] public_url must be an http:// or https:// address"},
        startCase{"MysqlFormat", "[mysql]\nport=x\n[server]\nmax_body=0\n",
                  "before fatal: settings file PATH: ini 格式错误"},
        startCase{"HostsList", "[mysql]\nhosts=a:b:c\n",
                  "before fatal: settings file: [mysql] hosts: sql: hosts entry 1: not a host name or address (IPv6 "
                  "goes in brackets)"},
        startCase{"TokenWarningBeforeBounds", std::string(kMysql) + "[server]\nmax_body=0\n",
                  "after warning: No administrator token set ([admin] token_sha256): every administrator route "
                  "refuses"},
        startCase{"BoundsAfterDatabase", std::string(kMysql) + kAdmin + "[server]\nidle_timeout=-5\n",
                  "after fatal: settings file: [server] idle_timeout must be at least 1"}),
    [](const testing::TestParamInfo<startCase>& info) { return info.param.name; });

TEST(SettingsRead, PublicSectionKeepsItsDefaultsAndCardKeys) {
  const settings::Reading r =
      readText(std::string(kMysql) + kAdmin + "[public]\ncard_name=Mine\ncard_feed=https://b.example/atom.xml\n");
  for (const settings::Finding& f : r.findings) ADD_FAILURE() << f.serverText << " / " << f.toolText;
  ASSERT_TRUE(r.values.pages.has_value());
  // The text sets no public_max_age, so 60 is the default.
  EXPECT_EQ(r.values.pages->MaxAge, 60);
  EXPECT_EQ(r.values.pages->CardName, "Mine");
  EXPECT_EQ(r.values.pages->CardFeed, "https://b.example/atom.xml");
  EXPECT_TRUE(r.values.pages->CardUrl.empty());
  // Without a [public] header there is no record at all, not one filled with defaults.
  EXPECT_FALSE(readText(std::string(kMysql) + kAdmin).values.pages.has_value());
}

TEST(SettingsRead, HostsListFindingNamesNoValue) {
  // 99999 is above 65535, the highest TCP port, so this entry has to be refused.
  const settings::Reading r = readText("[mysql]\nhosts=secret-host:99999\n");
  // Without this check the loop would pass on an empty list and prove nothing.
  ASSERT_FALSE(firstForStart(r).empty());
  for (const settings::Finding& f : r.findings) {
    EXPECT_EQ(f.serverText.find("secret-host"), std::string::npos) << f.serverText;
    EXPECT_EQ(f.toolText.find("secret-host"), std::string::npos) << f.toolText;
  }
}

TEST(SettingsRead, UnreadableFileIsOneFatalFindingNamingThePath) {
  const settings::Reading r = settings::Read("/nonexistent/brindlet.ini", ::getegid());
  ASSERT_TRUE(r.unreadable);
  // Must be an ASSERT: the next line indexes the first finding, which is out of bounds if there is
  // none.
  ASSERT_EQ(r.findings.size(), 1u);
  EXPECT_EQ(r.findings[0].serverText, "settings file: open /nonexistent/brindlet.ini: no such file or directory");
}

// What only the control tool reports; the empty password leaves the
// database to be checked.
TEST(SettingsRead, ToolFindings) {
  const settings::Reading r = readText("[mysql]\ndbname=b\nuser=u\nip=127.0.0.1\nport=3306\n[gaurd]\n");
  std::string tool;
  for (const settings::Finding& f : r.findings) {
    if (f.serverText.empty()) tool += f.toolText + "\n";
  }
  EXPECT_NE(tool.find("line 6: an unknown section header"), std::string::npos) << tool;
  EXPECT_NE(tool.find("[mysql] password is empty"), std::string::npos) << tool;
  EXPECT_NE(tool.find("no [admin] section"), std::string::npos) << tool;
  EXPECT_TRUE(r.values.mysqlUsable);
}

TEST(SettingsRead, TokenHintGivesExactlyTheValue) {
  const settings::Reading r = readText(std::string(kMysql) + "[admin]\ntoken_sha256=\n");
  bool found = false;
  for (const settings::Finding& f : r.findings) {
    // Other findings may be present, so they are passed over, and the flag proves that the wanted
    // one was met.
    if (f.toolText.find("token_sha256 is empty") == std::string::npos) continue;
    found = true;
    // sha256sum prints a file name after the hash, so the hint must cut out the first field to
    // give a value that can be pasted as it is.
    EXPECT_NE(f.toolText.find("sha256sum | cut -d' ' -f1"), std::string::npos) << f.toolText;
  }
  EXPECT_TRUE(found);
}

TEST(SettingsPath, ConfiguredFileWins) {
  ::setenv("BRINDLET_CONFIG", "/some/where.ini", 1);
  // The environment is shared by the whole process, so the variable is removed afterwards to keep
  // it from later tests.
  EXPECT_EQ(settings::SettingsPath(), "/some/where.ini");
  ::unsetenv("BRINDLET_CONFIG");
}

}  // namespace
