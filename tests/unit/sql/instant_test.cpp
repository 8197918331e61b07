// Instants sent and read as local wall-clock time.

#include <cstdlib>
#include <ctime>

#include <gtest/gtest.h>

#include "database.hpp"
#include "../support/zone_guard.hpp"

namespace {

using sqltest::Await;

using testsupport::ZoneGuard;

// Sends an instant into DATETIME(6) and DATE columns and reads it back, both as an instant and as
// text, so that the wall-clock form held by the server can be compared. Stamp carries the value in
// and out, while StampText reads the same row without converting it. The local zone takes part in
// both directions, so a write and its reads have to happen under the same ZoneGuard. The other
// tests cover input with no usable instant: zero dates, NULLs and a text column.
struct Stamp {
  std::int64_t ID = 0;
  core::Instant At;
  static constexpr auto Fields() {
    return std::tuple{core::Column("id", &Stamp::ID, "id"), core::Column("at", &Stamp::At, "at")};
  }
};

// The same column read as text.
struct StampText {
  std::string At;
  std::string Day;
  static constexpr auto Fields() {
    return std::tuple{core::Column("at", &StampText::At, "at"), core::Column("day", &StampText::Day, "day")};
  }
};

class InstantTest : public sqltest::TableTest {
 protected:
  InstantTest()
      : TableTest("sqltest_stamps", {"CREATE TABLE sqltest_stamps (id BIGINT AUTO_INCREMENT PRIMARY KEY, at "
                                     "DATETIME(6) NULL, day DATE NULL, ts TIMESTAMP NULL)"}) {}
};

struct ZoneCase {
  const char* zone;
  const char* wallClock;  // of 2020-07-03T13:03:07.123456Z
};

TEST_F(InstantTest, RoundTripsInTheLocalZone) {
  const core::Instant at{1593781387, 123456789};
  // The last three digits of the nanoseconds are cut: 123456789 becomes 123456000.
  const core::Instant kept{1593781387, 123456000};  // DATETIME(6) keeps microseconds
  for (const ZoneCase& c :
       {ZoneCase{"UTC", "2020-07-03 13:03:07.123456"}, ZoneCase{"Asia/Shanghai", "2020-07-03 21:03:07.123456"}}) {
    SCOPED_TRACE(c.zone);
    ZoneGuard zone(c.zone);
    // Both zones share one table, and the reads below expect a single row.
    sqltest::Run(pool_, {"DELETE FROM sqltest_stamps"});
    Stamp stamp{0, at};
    sql::Tx tx;
    ASSERT_FALSE(Await(pool_.Begin(tx)));
    ASSERT_FALSE(Await(tx.Insert("sqltest_stamps", stamp)));
    // The server cuts `at` down to its date, so `day` holds the local date. The insert has already
    // put the new id into the stamp.
    ASSERT_FALSE(Await(tx.Exec("UPDATE sqltest_stamps SET day = at WHERE id = ?", {stamp.ID})));
    ASSERT_FALSE(Await(tx.Commit()));

    StampText text;
    ASSERT_FALSE(Await(pool_.SelectInto("SELECT at, day FROM sqltest_stamps", {}, text)));
    EXPECT_EQ(text.At, c.wallClock);
    EXPECT_EQ(text.Day, std::string(c.wallClock, 10));

    std::vector<Stamp> plain;
    std::vector<Stamp> prepared;
    ASSERT_FALSE(Await(pool_.Select("SELECT * FROM sqltest_stamps", {}, plain)));
    // The bound instant must become the same wall-clock text as the stored one, or no row would
    // match.
    ASSERT_FALSE(Await(pool_.Select("SELECT * FROM sqltest_stamps WHERE at = ?", {kept}, prepared)));
    ASSERT_EQ(plain.size(), 1u);
    ASSERT_EQ(prepared.size(), 1u);
    EXPECT_EQ(plain[0].At, kept);
    EXPECT_EQ(prepared[0].At, kept);

    // A DATE column reads as local midnight.
    struct Day {
      core::Instant At;
      static constexpr auto Fields() { return std::tuple{core::Column("day", &Day::At, "day")}; }
    };
    Day day;
    ASSERT_FALSE(Await(pool_.SelectInto("SELECT day FROM sqltest_stamps WHERE id = ?", {stamp.ID}, day)));
    // This has to run while the guard is in force: midnight in Shanghai is 16:00 UTC of the day
    // before, which would read as day 2 in UTC.
    core::DateTime local = core::ToLocal(day.At);
    EXPECT_EQ(local.day, 3);
    EXPECT_EQ(local.hour, 0);
    EXPECT_EQ(local.minute, 0);
  }
}

TEST_F(InstantTest, ZeroDateAndNullReadAsTheZeroInstant) {
  sqltest::Run(pool_, {"INSERT INTO sqltest_stamps (id, at, day) VALUES (1, '0000-00-00 00:00:00', "
                       "'0000-00-00'), (2, NULL, NULL)"});
  struct Both {
    core::Instant At;
    core::Instant Day;
    static constexpr auto Fields() {
      return std::tuple{core::Column("at", &Both::At, "at"), core::Column("day", &Both::Day, "day")};
    }
  };
  // No values sends a text query, one value a prepared statement; ids 1 and 2 both pass `id > 0`,
  // so each form reads both rows.
  for (const sql::Values& values : {sql::Values{}, sql::Values{std::int64_t{0}}}) {
    std::vector<Both> rows;
    core::Error error = Await(pool_.Select(values.empty() ? "SELECT at, day FROM sqltest_stamps ORDER BY id"
                                                          : "SELECT at, day FROM sqltest_stamps WHERE id > ? "
                                                            "ORDER BY id",
                                           values, rows));
    ASSERT_FALSE(error) << error.Message();
    ASSERT_EQ(rows.size(), 2u);
    for (const Both& row : rows) {
      EXPECT_TRUE(row.At.IsZero());
      EXPECT_TRUE(row.Day.IsZero());
    }
  }
}

TEST_F(InstantTest, TextColumnDoesNotConvertIntoAnInstant) {
  struct Named {
    core::Instant At;
    static constexpr auto Fields() { return std::tuple{core::Column("at", &Named::At, "at")}; }
  };
  Named named;
  // The literal is a well-formed date and time, so the refusal comes from the column's type and
  // not from its content.
  core::Error error = Await(pool_.SelectInto("SELECT '2020-07-03 21:03:07' AS at", {}, named));
  EXPECT_TRUE(error);
  EXPECT_TRUE(named.At.IsZero());
}

}  // namespace
