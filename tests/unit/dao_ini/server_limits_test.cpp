/*
 * Feeds ini lines to a `ServerLimits` record and checks what arrives, what the defaults are and
 * which values are refused. Reading and range checking are two separate steps: `Fill` stores a
 * well-formed integer such as 0 or -1 without complaint, and `CheckServerLimits` judges the record
 * afterwards. A `core::Error` tests true when something failed, so `ASSERT_FALSE` around either
 * call means it succeeded.
 */
#include "dao/server_limits.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "dao/ini_tool.hpp"
#include "dao/init.hpp"
#include "web/limits.hpp"

namespace dao_ini_test {
namespace {

core::Error Fill(const std::vector<std::string>& lines, dao::ServerLimits& s) {
  return dao::FillFromLines(lines, "server", s);
}

TEST(ServerLimits, ReadsEveryKeyOfTheSection) {
  dao::ServerLimits s;
  ASSERT_FALSE(
      Fill({"[mysql]\n", "port=1\n", "[server]\n", "header_timeout=1\n", "body_timeout=2\n", "idle_timeout=3\n",
            "send_timeout=4\n", "max_body=5\n", "max_headers=6\n", "max_request_memory=7\n"},
           s));
  // The seven values are all different, so a key tied to the wrong field shows up as a misplaced
  // number.
  EXPECT_EQ((std::vector<std::int64_t>{s.HeaderTimeout, s.BodyTimeout, s.IdleTimeout, s.SendTimeout, s.MaxBody,
                                       s.MaxHeaders, s.MaxRequestMemory}),
            (std::vector<std::int64_t>{1, 2, 3, 4, 5, 6, 7}));
}

// The settings file's defaults are the ones the HTTP layer applies without it.
TEST(ServerLimits, DefaultsMatchTheHttpLayers) {
  const dao::ServerLimits s;
  const web::Limits w;
  EXPECT_EQ(s.HeaderTimeout, w.headerTimeout.count());
  EXPECT_EQ(s.BodyTimeout, w.bodyTimeout.count());
  EXPECT_EQ(s.IdleTimeout, w.idleTimeout.count());
  EXPECT_EQ(s.SendTimeout, w.sendTimeout.count());
  EXPECT_EQ(static_cast<std::uint64_t>(s.MaxBody), w.maxBody);
  EXPECT_EQ(static_cast<std::size_t>(s.MaxHeaders), w.maxHeaders);
  EXPECT_EQ(static_cast<std::uint64_t>(s.MaxRequestMemory), w.maxRequestMemory);
  // The defaults must pass the check too, or a record that no line was read into would be refused.
  EXPECT_FALSE(dao::CheckServerLimits(s));
}

TEST(ServerLimits, BoundsBelowOneAreRefusedByName) {
  const std::pair<std::string, std::string> cases[] = {
      {"header_timeout=0\n", "[server] header_timeout must be at least 1"},
      {"max_body=-1\n", "[server] max_body must be at least 1"},
      {"max_headers=0\n", "[server] max_headers must be at least 1"},
  };
  for (const auto& [line, message] : cases) {
    dao::ServerLimits s;
    // This step has to succeed even for `max_body=-1`; the refusal is expected from the check
    // below, which names section and key.
    ASSERT_FALSE(Fill({"[server]\n", line}, s));
    EXPECT_EQ(dao::CheckServerLimits(s).Message(), message);
  }
}

// Every section's keys are read up to the end of the file, so a key name
// shared by two sections would set both.
TEST(ServerLimits, NoKeySharedWithAnotherSection) {
  // A multiset keeps repeats: a key found in two records counts 2 below, where a plain set would
  // merge them and hide the clash.
  std::multiset<std::string_view> keys;
  core::ForEachField<dao::mysqlStruct>([&](const auto& f) { keys.insert(f.key); });
  core::ForEachField<dao::adminStruct>([&](const auto& f) { keys.insert(f.key); });
  core::ForEachField<dao::ServerLimits>([&](const auto& f) { keys.insert(f.key); });
  for (const std::string_view key : keys) EXPECT_EQ(keys.count(key), 1u) << key;
}

}  // namespace
}  // namespace dao_ini_test
