// The host list: parsing, and the order in which new connections try hosts.

#include "sql/hosts.hpp"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using sql::HostChooser;
using sql::HostPort;
using namespace std::chrono_literals;

struct ParseCase {
  std::string text;
  std::optional<std::vector<HostPort>> hosts;  // nothing: refused
};

TEST(ParseHosts, Table) {
  const std::vector<ParseCase> cases = {
      {"127.0.0.1:3306", {{{"127.0.0.1", 3306}}}},
      {"a:1,b:2,c:65535", {{{"a", 1}, {"b", 2}, {"c", 65535}}}},
      {" db1.example:3306 ,\tdb-2:3307 ", {{{"db1.example", 3306}, {"db-2", 3307}}}},
      {"[::1]:3306,[fe80::1%eth0]:4000", {{{"::1", 3306}, {"fe80::1%eth0", 4000}}}},
      {"[2001:db8::7]:13306,10.0.0.2:3306", {{{"2001:db8::7", 13306}, {"10.0.0.2", 3306}}}},
      {"", std::nullopt},
      {" ", std::nullopt},
      {"a:1,", std::nullopt},
      {",a:1", std::nullopt},
      {"a:1,,b:2", std::nullopt},
      {"a", std::nullopt},
      {"a:", std::nullopt},
      {":3306", std::nullopt},
      {"a:0", std::nullopt},
      {"a:65536", std::nullopt},
      {"a:-1", std::nullopt},
      {"a:+1", std::nullopt},
      {"a:33o6", std::nullopt},
      {"a:000003306", std::nullopt},
      {"::1:3306", std::nullopt},
      {"[::1]", std::nullopt},
      {"[::1]3306", std::nullopt},
      {"[::1:3306", std::nullopt},
      {"[]:3306", std::nullopt},
      {"[db.example]:3306", std::nullopt},
      {"a b:1", std::nullopt},
      {"user@a:1", std::nullopt},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE("'" + c.text + "'");
    std::vector<HostPort> out = {{"untouched", 1}};
    const core::Error error = sql::ParseHosts(c.text, out);
    if (c.hosts) {
      EXPECT_FALSE(error) << error.Message();
      EXPECT_EQ(out, *c.hosts);
    } else {
      EXPECT_TRUE(error);
      EXPECT_EQ(out, (std::vector<HostPort>{{"untouched", 1}}));
    }
  }
}

TEST(ParseHosts, ErrorNamesTheEntryNotItsText) {
  std::vector<HostPort> out;
  const core::Error error = sql::ParseHosts("a:1,secret-host:99999", out);
  ASSERT_TRUE(error);
  EXPECT_NE(error.Message().find("entry 2"), std::string::npos) << error.Message();
  EXPECT_EQ(error.Message().find("secret-host"), std::string::npos) << error.Message();
}

class ChooserTest : public ::testing::Test {
 protected:
  const HostChooser::Clock::time_point start_ = HostChooser::Clock::time_point{} + 1h;
  HostChooser chooser_{{{"a", 1}, {"b", 2}, {"c", 3}}, 5s};

  std::vector<std::size_t> At(HostChooser::Clock::duration later) { return chooser_.Order(start_ + later); }
};

TEST_F(ChooserTest, ListOrderWhileAllAreGood) { EXPECT_EQ(At(0s), (std::vector<std::size_t>{0, 1, 2})); }

TEST_F(ChooserTest, FirstDownSecondUsedThenFirstAgainOnceItsTimeIsUp) {
  chooser_.MarkFailed(0, start_);
  EXPECT_EQ(At(1s), (std::vector<std::size_t>{1, 2, 0}));
  EXPECT_EQ(At(4999ms), (std::vector<std::size_t>{1, 2, 0}));
  // The first host is tried first again; a connection that gets through
  // clears its failure.
  EXPECT_EQ(At(5s), (std::vector<std::size_t>{0, 1, 2}));
  chooser_.MarkGood(0);
  EXPECT_EQ(At(5s), (std::vector<std::size_t>{0, 1, 2}));
}

TEST_F(ChooserTest, DeadHostSkippedForTheWholePeriodAfterEachFailure) {
  // Each new connection in the period skips the dead host: one failed
  // attempt per period, not one per request.
  chooser_.MarkFailed(0, start_);
  for (std::chrono::milliseconds later : {1ms, 1000ms, 2000ms, 4000ms}) EXPECT_EQ(At(later).front(), 1u);
  // Tried again after the period and still dead: skipped for another one.
  EXPECT_EQ(At(6s).front(), 0u);
  chooser_.MarkFailed(0, start_ + 6s);
  EXPECT_EQ(At(10s).front(), 1u);
  EXPECT_EQ(At(11s).front(), 0u);
}

TEST_F(ChooserTest, HostWhosePeriodIsUpGoesFirstToOneCallerOnly) {
  chooser_.MarkFailed(0, start_);
  // The first caller after the period probes the host; the others, before
  // its attempt ends, keep skipping it.
  EXPECT_EQ(At(6s).front(), 0u);
  EXPECT_EQ(At(6s).front(), 1u);
  EXPECT_EQ(At(7s).front(), 1u);
  // The probe got through: every caller goes to it again.
  chooser_.MarkGood(0);
  EXPECT_EQ(At(7s).front(), 0u);
  EXPECT_EQ(At(7s).front(), 0u);
}

TEST_F(ChooserTest, DropOnSecondAfterFirstIsBackSendsNewConnectionsToFirst) {
  chooser_.MarkFailed(0, start_);
  EXPECT_EQ(At(1s).front(), 1u);  // connections go to the second
  // The first comes back; later a connection to the second drops.
  chooser_.MarkFailed(1, start_ + 7s);
  EXPECT_EQ(At(7s), (std::vector<std::size_t>{0, 2, 1}));
}

// The first host is down at start and the second is used; the first comes
// back, then the connections to the second drop. Whatever the pool's other
// connections do meanwhile, every connection opened after the drop starts
// from the first host.
struct DropCase {
  using Step = std::function<void(HostChooser&, HostChooser::Clock::time_point drop)>;
  const char* name;
  HostChooser::Clock::duration dropAt;  // after the first host's failure at start
  Step before;                          // none: nothing else happens
  Step after;
};

void PrintTo(const DropCase& c, std::ostream* out) { *out << c.name; }

class DropOnHostInUseTest : public ::testing::TestWithParam<DropCase> {};

TEST_P(DropOnHostInUseTest, NextConnectionsStartFromTheTop) {
  const HostChooser::Clock::time_point start = HostChooser::Clock::time_point{} + 1h;
  HostChooser chooser({{"a", 1}, {"b", 2}, {"c", 3}}, 5s);
  chooser.MarkFailed(0, start);
  ASSERT_EQ(chooser.Order(start + 1s).front(), 1u);
  const HostChooser::Clock::time_point drop = start + GetParam().dropAt;
  if (GetParam().before) GetParam().before(chooser, drop);
  chooser.MarkDropped(1, drop);
  if (GetParam().after) GetParam().after(chooser, drop);
  for (std::chrono::milliseconds later : {1ms, 1ms, 2ms, 1000ms}) {
    EXPECT_EQ(chooser.Order(drop + later).front(), 0u) << later.count() << " ms after";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Interleavings, DropOnHostInUseTest,
    ::testing::Values(
        DropCase{"AfterTheFirstHostsPeriod", 7s, {}, {}}, DropCase{"WithinTheFirstHostsPeriod", 2s, {}, {}},
        // A connection whose order was taken before the drop gets through to
        // the second host afterwards.
        DropCase{"ThenAnEarlierConnectionGetsThroughToTheSecond",
                 2s,
                 {},
                 [](HostChooser& chooser, HostChooser::Clock::time_point) { chooser.MarkGood(1); }},
        // Another caller is probing the first host (its period is up).
        DropCase{"WhileTheFirstIsProbed",
                 6s,
                 [](HostChooser& chooser, HostChooser::Clock::time_point at) { chooser.Order(at - 1ms); },
                 {}},
        // The first host's last probe, while it was still down, failed just
        // before the drop.
        DropCase{"RightAfterAFailedProbeOfTheFirst",
                 6s,
                 [](HostChooser& chooser, HostChooser::Clock::time_point at) { chooser.MarkFailed(0, at - 1ms); },
                 {}},
        // A second connection to the second host is found dropped.
        DropCase{"ThenAnotherDrop",
                 7s,
                 {},
                 [](HostChooser& chooser, HostChooser::Clock::time_point at) { chooser.MarkDropped(1, at + 1ms); }}),
    [](const ::testing::TestParamInfo<DropCase>& info) { return std::string(info.param.name); });

TEST_F(ChooserTest, DropsOnAHostAlreadyFailedClearNothing) {
  // The first two down: the first drop sends the next connection to the
  // first host, which fails again; the next drops of the second keep that
  // mark, so the dead host costs one attempt per period, not one per
  // dropped connection.
  chooser_.MarkFailed(0, start_);
  chooser_.MarkDropped(1, start_ + 1s);
  EXPECT_EQ(At(1s).front(), 0u);
  chooser_.MarkFailed(0, start_ + 1s);
  chooser_.MarkDropped(1, start_ + 2s);
  chooser_.MarkDropped(1, start_ + 3s);
  EXPECT_EQ(At(3s), (std::vector<std::size_t>{2, 0, 1}));
}

TEST_F(ChooserTest, AllFailedAreStillTriedLongestFailedFirst) {
  chooser_.MarkFailed(1, start_);
  chooser_.MarkFailed(2, start_ + 1s);
  chooser_.MarkFailed(0, start_ + 2s);
  EXPECT_EQ(At(3s), (std::vector<std::size_t>{1, 2, 0}));
}

TEST_F(ChooserTest, OutOfRangeIndexesAreIgnored) {
  chooser_.MarkFailed(7, start_);
  chooser_.MarkGood(7);
  chooser_.MarkDropped(7, start_);
  EXPECT_EQ(At(0s), (std::vector<std::size_t>{0, 1, 2}));
}

}  // namespace
