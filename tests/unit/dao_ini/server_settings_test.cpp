/*
 * Follows the [server] settings from ini lines to the limits of the HTTP layer. Fill puts lines
 * into a serverStruct, CheckServerBounds holds its integers against their minimums, LimitsOf
 * converts it to web::Limits, and ParseTrustedProxies makes an address set of the proxy text.
 * Filling and checking are separate steps: a number that is too small fills without error and is
 * refused only by the check. Two tests walk the field lists themselves, so a key added to a walked
 * struct is covered without a change here.
 */
#include "settings/server_section.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "dao/ini_tool.hpp"
#include "settings/guard_section.hpp"
#include "dao/init.hpp"
#include "web/limits.hpp"

namespace dao_ini_test {
namespace {

// An error that tests true is a failure, so the tests assert false where the lines should be
// accepted.
core::Error Fill(const std::vector<std::string>& lines, settings::serverStruct& s) {
  return dao::FillFromLines(lines, "server", s);
}

TEST(ServerSettings, ReadsEveryKeyOfTheSection) {
  settings::serverStruct s;
  // The [mysql] pair ahead of the header must not disturb the fill. Each key gets a different
  // number, so two keys swapped in the field list would show as numbers out of place.
  ASSERT_FALSE(Fill({"[mysql]\n", "port=1\n", "[server]\n", "header_timeout=1\n", "body_timeout=2\n",
                     "idle_timeout=3\n", "send_timeout=4\n", "max_body=5\n", "max_headers=6\n",
                     "max_request_memory=7\n", "client_memory_share=8\n", "min_body_rate=9\n", "min_send_rate=10\n"},
                    s));
  EXPECT_EQ(
      (std::vector<std::int64_t>{s.HeaderTimeout, s.BodyTimeout, s.IdleTimeout, s.SendTimeout, s.MaxBody, s.MaxHeaders,
                                 s.MaxRequestMemory, s.ClientMemoryShare, s.MinBodyRate, s.MinSendRate}),
      (std::vector<std::int64_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
}

// The settings file's defaults are the ones the HTTP layer applies without it.
TEST(ServerSettings, DefaultsMatchTheHttpLayers) {
  const settings::serverStruct s;
  const web::Limits w;
  // count() drops the unit, so these hold only while the integer keys and the durations of
  // web::Limits are counted in the same one.
  EXPECT_EQ(s.HeaderTimeout, w.headerTimeout.count());
  EXPECT_EQ(s.BodyTimeout, w.bodyTimeout.count());
  EXPECT_EQ(s.IdleTimeout, w.idleTimeout.count());
  EXPECT_EQ(s.SendTimeout, w.sendTimeout.count());
  EXPECT_EQ(static_cast<std::uint64_t>(s.MaxBody), w.maxBody);
  EXPECT_EQ(static_cast<std::size_t>(s.MaxHeaders), w.maxHeaders);
  EXPECT_EQ(static_cast<std::uint64_t>(s.MaxRequestMemory), w.maxRequestMemory);
  EXPECT_FALSE(settings::CheckServerBounds(s));
  // Converting the defaults has to give the defaults back, also for rateGrace and maxHead, which
  // are not among the ten keys read above.
  const web::Limits converted = settings::LimitsOf(s);
  EXPECT_EQ(converted.headerTimeout, w.headerTimeout);
  EXPECT_EQ(converted.sendTimeout, w.sendTimeout);
  EXPECT_EQ(converted.maxRequestMemory, w.maxRequestMemory);
  EXPECT_EQ(converted.clientMemoryShare, w.clientMemoryShare);
  EXPECT_EQ(converted.minBodyRate, w.minBodyRate);
  EXPECT_EQ(converted.minSendRate, w.minSendRate);
  EXPECT_EQ(converted.rateGrace, w.rateGrace);
  EXPECT_EQ(converted.maxHead, w.maxHead);
}

// Each integer key of the section is checked against a minimum of its own.
TEST(ServerSettings, EveryIntegerKeyHasAMinimum) {
  core::ForEachField<settings::serverStruct>([](const auto& f) {
    // The type of the member pointer picks out the integer fields at compile time; text fields are
    // passed over.
    if constexpr (std::is_same_v<decltype(f.member), std::int64_t settings::serverStruct::*>) {
      EXPECT_TRUE(settings::serverStruct::Minimum(f.member).has_value()) << f.key;
    }
  });
}

TEST(ServerSettings, BoundsBelowTheirMinimumAreRefusedByName) {
  const std::pair<std::string, std::string> cases[] = {
      {"header_timeout=0\n", "[server] header_timeout must be at least 1"},
      {"max_body=-1\n", "[server] max_body must be at least 1"},
      {"max_headers=0\n", "[server] max_headers must be at least 1"},
      {"client_memory_share=0\n", "[server] client_memory_share must be at least 1"},
      {"min_body_rate=-1\n", "[server] min_body_rate must be at least 0"},
      {"min_send_rate=-5\n", "[server] min_send_rate must be at least 0"},
  };
  // A fresh struct for each line leaves only the one value out of bounds, so the message can come
  // from no other key.
  for (const auto& [line, message] : cases) {
    settings::serverStruct s;
    ASSERT_FALSE(Fill({"[server]\n", line}, s));
    EXPECT_EQ(settings::CheckServerBounds(s).Message(), message);
  }
  // Zero is the lowest value the two rates accept, while the other keys in the table start at 1.
  settings::serverStruct off;
  ASSERT_FALSE(Fill({"[server]\n", "min_body_rate=0\n", "min_send_rate=0\n"}, off));
  EXPECT_FALSE(settings::CheckServerBounds(off)) << "a rate of 0 turns its bound off";
}

// Every section's keys are read up to the end of the file, so a key name
// shared by two sections would set both.
TEST(ServerSettings, NoKeySharedWithAnotherSection) {
  // A multiset keeps repeated keys, which a set would swallow: a key held by two sections counts 2
  // and fails with its name. A further section needs a line of its own here.
  std::multiset<std::string_view> keys;
  core::ForEachField<dao::mysqlStruct>([&](const auto& f) { keys.insert(f.key); });
  core::ForEachField<dao::adminStruct>([&](const auto& f) { keys.insert(f.key); });
  core::ForEachField<settings::serverStruct>([&](const auto& f) { keys.insert(f.key); });
  core::ForEachField<settings::guardStruct>([&](const auto& f) { keys.insert(f.key); });
  for (const std::string_view key : keys) EXPECT_EQ(keys.count(key), 1u) << key;
}

TEST(ServerSettings, TellsAnAbsentProxyListFromAnEmptyOne) {
  settings::serverStruct absent;
  ASSERT_FALSE(Fill({"[server]\n", "idle_timeout=75\n"}, absent));
  EXPECT_EQ(absent.TrustedProxies, settings::serverStruct::kAbsent);
  // It starts with a set in it, so the test shows that an absent key resets the result to no
  // value. The empty list below starts from no value and must end with a set that holds nobody.
  std::optional<core::AddressSet> none = core::AddressSet();
  ASSERT_TRUE(settings::ParseTrustedProxies(absent, none));
  EXPECT_FALSE(none.has_value());

  settings::serverStruct empty;
  ASSERT_FALSE(Fill({"[server]\n", "trusted_proxies=\n"}, empty));
  EXPECT_EQ(empty.TrustedProxies, "");
  std::optional<core::AddressSet> nobody;
  ASSERT_TRUE(settings::ParseTrustedProxies(empty, nobody));
  ASSERT_TRUE(nobody.has_value());
  EXPECT_TRUE(nobody->Empty());

  settings::serverStruct bad;
  bad.TrustedProxies = "127.0.0.0/8, localhost";
  std::string named;
  std::optional<core::AddressSet> unused;
  // The item at fault is named without the space that follows the comma.
  EXPECT_FALSE(settings::ParseTrustedProxies(bad, unused, &named));
  EXPECT_EQ(named, "localhost");
}

// The two steps of start-up: the text keys leave the integer ones unread (a
// malformed bound does not stop them), the bounds leave the texts; a line
// that is no pair stops both.
TEST(ServerSettings, FillsOneKindAtATime) {
  const std::vector<std::string> lines = {"[server]\n", "max_body=1M\n", "admin_listen=127.0.0.1:8081\n",
                                          "idle_timeout=9\n", "trusted_proxies=::1\n"};
  settings::serverStruct s;
  ASSERT_FALSE(dao::FillFromLines<dao::FieldKinds::kText>(lines, "server", s));
  EXPECT_EQ(s.AdminListen, "127.0.0.1:8081");
  EXPECT_EQ(s.TrustedProxies, "::1");
  // 75 is the default: the line idle_timeout=9 was there but not read, as it is an integer key.
  EXPECT_EQ(s.IdleTimeout, 75);
  // The same lines now fail, because max_body=1M is no integer.
  EXPECT_EQ(dao::FillFromLines<dao::FieldKinds::kInteger>(lines, "server", s).Message(), "ini 格式错误");

  settings::serverStruct bounds;
  ASSERT_FALSE(dao::FillFromLines<dao::FieldKinds::kInteger>({"[server]\n", "idle_timeout=9\n", "cors_origins=x\n"},
                                                             "server", bounds));
  // The other way round: the integer is taken, and cors_origins=x leaves its text at the default.
  EXPECT_EQ(bounds.IdleTimeout, 9);
  EXPECT_EQ(bounds.CorsOrigins, "");

  settings::serverStruct broken;
  EXPECT_TRUE(dao::FillFromLines<dao::FieldKinds::kText>({"[server]\n", "no pair\n"}, "server", broken));
}

}  // namespace
}  // namespace dao_ini_test
