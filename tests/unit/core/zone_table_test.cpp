// The local zone's conversions against the C library's, under every form of
// TZ: both sides of every transition from 1900 to 2100 and the wall-clock
// times around each one. Away from gaps and folds the expected instant is
// mktime's; at them it is the rule the conversion has always followed (a
// repeated time is its first occurrence, a skipped one takes the offset
// before the gap), computed here over the C library's offsets.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/civil.hpp"
#include "core/instant.hpp"
#include "../support/libc_time.hpp"
#include "../support/zone_guard.hpp"

namespace {

namespace fs = std::filesystem;
using core::civil::DaysFromCivil;

constexpr std::int64_t kHour = 3600;
const std::int64_t kFrom = core::civil::YearStart(1900);
const std::int64_t kTo = core::civil::YearStart(2101);

// The zone folder some cases name in TZDIR: a zone under a name of its own,
// "posixrules" for rules without dates, a file that is not a zone, one cut
// short and a version 1 file.
class ZoneDir {
 public:
  static const std::string& Path() {
    static const ZoneDir dir;
    return dir.path_;
  }

 private:
  ZoneDir() {
    char pattern[] = "/tmp/zone_table_test.XXXXXX";
    path_ = ::mkdtemp(pattern);
    fs::create_directory(path_ + "/Test");
    fs::create_symlink("/usr/share/zoneinfo/Australia/Sydney", path_ + "/Test/Sydney");
    fs::create_symlink("/usr/share/zoneinfo/Europe/Moscow", path_ + "/posixrules");
    std::ofstream(path_ + "/Broken") << "not a zone file\n";
    std::ifstream berlin("/usr/share/zoneinfo/Europe/Berlin", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(berlin)), std::istreambuf_iterator<char>());
    std::ofstream(path_ + "/CutShort", std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    bytes[4] = '\0';  // version 1: only the 32-bit section counts
    std::ofstream(path_ + "/VersionOne", std::ios::binary) << bytes;
  }
  ~ZoneDir() { fs::remove_all(path_); }
  std::string path_;
};

struct ZoneCase {
  const char* name;
  const char* tz;          // nullptr: unset
  bool inZoneDir = false;  // TZDIR is ZoneDir's
  // mktime is no reference: it counts leap seconds, which the conversion
  // never has; or, for a rule without dates, the C library's second reading
  // of "posixrules" (every mktime reads TZ again) moves the transitions that
  // its first reading, the one localtime_r keeps, had already moved.
  bool mktimeDiffers = false;
};

std::ostream& operator<<(std::ostream& out, const ZoneCase& c) { return out << c.name; }

const ZoneCase kCases[] = {
    {"Unset", nullptr},
    {"Empty", ""},
    {"Shanghai", "Asia/Shanghai"},
    {"Utc", "UTC"},
    {"Berlin", "Europe/Berlin"},
    {"NewYork", "America/New_York"},
    {"Sydney", "Australia/Sydney"},
    {"Kolkata", "Asia/Kolkata"},
    {"Kathmandu", "Asia/Kathmandu"},
    {"Moscow", "Europe/Moscow"},
    {"SaoPaulo", "America/Sao_Paulo"},
    {"Apia", "Pacific/Apia"},
    {"LordHowe", "Australia/Lord_Howe"},
    {"ColonName", ":Europe/Berlin"},
    {"AbsolutePath", "/usr/share/zoneinfo/America/New_York"},
    {"ZoneDir", "Test/Sydney", true},
    {"VersionOneFile", "VersionOne", true},
    {"LeapSeconds", "right/Europe/Berlin", false, true},
    {"PosixRule", "CST-8"},
    {"PosixRuleQuoted", "<+0530>-5:30"},
    {"PosixRuleWithDates", "<-03>3<-02>,M3.2.0,M11.1.0"},
    {"PosixRuleSouthern", "AEST-10AEDT,M10.1.0,M4.1.0/3"},
    {"PosixRuleJulianDays", "XXX-1YYY-3,J60/1:30,300/-1"},
    {"PosixRuleLongChangeTime", "<+13>-13<+14>,M9.5.0/3,M4.1.0/25"},
    {"PosixRuleDefaultDates", "WWW2VVV,", false, true},
    {"PosixRuleWithoutDates", "ABC3DEF", false, true},
    {"PosixRuleWithoutDatesFromZoneDir", "ABC-2DEF-3", true, true},
    {"MissingFile", "Nowhere/Zone"},
    {"MissingAbsolutePath", "/nonexistent/zone"},
    {"ColonOnly", ":"},
    {"NotAZoneFile", "Broken", true},
    {"ZoneFileCutShort", "CutShort", true},
};

long LibcOffset(std::int64_t at) {
  const std::time_t seconds = static_cast<std::time_t>(at);
  std::tm parts{};
  localtime_r(&seconds, &parts);
  return parts.tm_gmtoff;
}

struct WallClock {
  core::DateTime t;
  long offset = 0;
  bool operator==(const WallClock& o) const {
    return t.year == o.t.year && t.month == o.t.month && t.day == o.t.day && t.hour == o.t.hour &&
           t.minute == o.t.minute && t.second == o.t.second && offset == o.offset;
  }
};

std::ostream& operator<<(std::ostream& out, const WallClock& w) {
  return out << fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02} {:+}", w.t.year, w.t.month, w.t.day, w.t.hour,
                            w.t.minute, w.t.second, w.offset);
}

WallClock LibcWallClock(std::int64_t at) {
  const std::time_t seconds = static_cast<std::time_t>(at);
  std::tm p{};
  localtime_r(&seconds, &p);
  return WallClock{{p.tm_year + 1900, p.tm_mon + 1, p.tm_mday, p.tm_hour, p.tm_min, p.tm_sec, 0}, p.tm_gmtoff};
}

// gmtime's UTC clock, which counts the leap seconds of a right/ zone, with
// the weekday in place of the offset.
WallClock LibcUtcClock(std::int64_t at) {
  const std::time_t seconds = static_cast<std::time_t>(at);
  std::tm p{};
  gmtime_r(&seconds, &p);
  return WallClock{{p.tm_year + 1900, p.tm_mon + 1, p.tm_mday, p.tm_hour, p.tm_min, p.tm_sec, 0}, p.tm_wday};
}

WallClock OurUtcClock(std::int64_t at) {
  const core::DateTime t = core::ToUtc(core::Instant{at, 0});
  return WallClock{t, core::DayOfWeek(t)};
}

WallClock OurWallClock(std::int64_t at) {
  int offset = 0;
  const core::DateTime t = core::ToLocal(core::Instant{at, 0}, &offset);
  return WallClock{t, offset};
}

// The wall clock in seconds as if it were UTC, and back.
std::int64_t WallSeconds(const core::DateTime& t) {
  return DaysFromCivil(t.year, t.month, t.day) * 86400 + t.hour * kHour + t.minute * 60 + t.second;
}

core::DateTime FromWallSeconds(std::int64_t wall) {
  const std::int64_t days = core::civil::FloorDiv(wall, 86400);
  const auto date = core::civil::CivilFromDays(days);
  const int second = static_cast<int>(wall - days * 86400);
  return core::DateTime{
      static_cast<int>(date.year), date.month, date.day, second / 3600, second / 60 % 60, second % 60, 0};
}

// What the wall clock shows minus the instant: the offset less any leap
// seconds, so that leap seconds count as transitions too.
std::int64_t LibcClockAhead(std::int64_t at) { return WallSeconds(LibcWallClock(at).t) - at; }

// Every instant in [kFrom, kTo) at which the C library's clock jumps, found
// by a scan in steps of `step` and bisection.
std::vector<std::int64_t> LibcTransitions(std::int64_t step) {
  std::vector<std::int64_t> found;
  std::int64_t previous = LibcClockAhead(kFrom);
  for (std::int64_t at = kFrom + step; at < kTo; at += step) {
    const std::int64_t ahead = LibcClockAhead(at);
    if (ahead == previous) continue;
    std::int64_t low = at - step;  // same clock as `previous`
    std::int64_t high = at;
    while (high - low > 1) {
      const std::int64_t middle = low + (high - low) / 2;
      (LibcClockAhead(middle) == previous ? low : high) = middle;
    }
    found.push_back(high);
    previous = ahead;
  }
  return found;
}

std::int64_t ByMktime(std::int64_t wall) { return testsupport::LibcMktime(FromWallSeconds(wall)); }

// The offsets that read `wall` as a real instant of the C library's zone.
std::set<long> LibcReadings(std::int64_t wall, std::set<long> offsets) {
  offsets.insert(LibcOffset(wall - 14 * kHour));
  offsets.insert(LibcOffset(wall + 14 * kHour));
  std::set<long> readings;
  for (long offset : offsets) {
    if (LibcOffset(wall - offset) == offset) readings.insert(offset);
  }
  return readings;
}

// The conversion's rule over the C library's offsets.
std::int64_t ByTheRule(std::int64_t wall) {
  const long before = LibcOffset(wall - 14 * kHour);
  const long after = LibcOffset(wall + 14 * kHour);
  if (before == after) return wall - before;
  const bool early = LibcOffset(wall - before) == before;
  const bool late = LibcOffset(wall - after) == after;
  if (early && late) return std::min(wall - before, wall - after);
  return late ? wall - after : wall - before;
}

class ZoneTable : public testing::TestWithParam<ZoneCase> {
 protected:
  ZoneTable() : zone_(GetParam().tz, GetParam().inZoneDir ? ZoneDir::Path().c_str() : nullptr) {}

  // mktime away from gaps and folds (unless it counts leap seconds), the rule at them.
  void ExpectFromLocal(std::int64_t wall, const std::set<long>& offsets) {
    const std::int64_t got = core::FromLocal(FromWallSeconds(wall)).unixSeconds;
    const std::set<long> readings = LibcReadings(wall, offsets);
    const bool unique = readings.size() == 1;
    std::int64_t want = ByTheRule(wall);
    if (unique) want = GetParam().mktimeDiffers ? wall - *readings.begin() : ByMktime(wall);
    if (got != want && ++failures_ <= 5) {
      const core::DateTime t = FromWallSeconds(wall);
      ADD_FAILURE() << fmt::format("wall {:04}-{:02}-{:02} {:02}:{:02}:{:02}", t.year, t.month, t.day, t.hour, t.minute,
                                   t.second)
                    << (unique ? " (unique)" : " (gap or fold)") << ": got " << got << ", want " << want;
    }
  }

  void ExpectToLocal(std::int64_t at) {
    const WallClock want = LibcWallClock(at);
    const WallClock got = OurWallClock(at);
    if (got != want && ++failures_ <= 5) ADD_FAILURE() << "at " << at << ": got " << got << ", want " << want;
    const WallClock wantUtc = LibcUtcClock(at);
    const WallClock gotUtc = OurUtcClock(at);
    if (gotUtc != wantUtc && ++failures_ <= 5) {
      ADD_FAILURE() << "UTC at " << at << ": got " << gotUtc << ", want " << wantUtc << " (weekday last)";
    }
  }

  testsupport::ZoneGuard zone_;
  int failures_ = 0;
};

TEST_P(ZoneTable, BothSidesOfEveryTransition) {
  const std::vector<std::int64_t> transitions = LibcTransitions(3 * kHour);
  for (const std::int64_t at : transitions) {
    for (std::int64_t near = at - 2; near <= at + 1; ++near) ExpectToLocal(near);
  }
  for (std::int64_t at = kFrom + 1234; at < kTo; at += 7 * kHour + 13) ExpectToLocal(at);
  // Outside the years the zone spells out.
  for (const int year : {1700, 1850, 2150, 2250, 2500}) {
    for (const int month : {1, 4, 7, 10}) ExpectToLocal(DaysFromCivil(year, month, 15) * 86400 + 5 * kHour);
  }
  EXPECT_EQ(failures_, 0);
}

TEST_P(ZoneTable, WallClockAroundEveryTransition) {
  for (const std::int64_t at : LibcTransitions(3 * kHour)) {
    const long before = LibcOffset(at - 1);
    const long after = LibcOffset(at);
    const std::set<long> offsets = {before, after};
    const std::int64_t low = at + std::min(before, after);
    const std::int64_t high = at + std::max(before, after);
    for (std::int64_t wall = low - kHour; wall <= high + kHour; wall += 15 * 60) ExpectFromLocal(wall, offsets);
    for (const std::int64_t wall : {low - 1, low, high - 1, high}) ExpectFromLocal(wall, offsets);
  }
  for (std::int64_t wall = kFrom + 86400; wall < kTo; wall += 5 * 86400 + 3 * kHour + 7) ExpectFromLocal(wall, {});
  EXPECT_EQ(failures_, 0);
}

INSTANTIATE_TEST_SUITE_P(Zones, ZoneTable, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ZoneCase>& info) { return std::string(info.param.name); });

}  // namespace
