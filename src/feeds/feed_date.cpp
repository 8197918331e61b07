/*
 * Reads a feed's date text into milliseconds since the Unix epoch. The trimmed text is tried as
 * RFC 3339 first, and whatever that parser refuses goes to the RFC 822 reader. That one splits the
 * text into words, drops a leading weekday, checks each remaining word by its position and lets
 * timegm build the time. Each helper returns none for a word it cannot read, and one such word
 * makes the whole date none.
 */
#include "feeds/feed_date.hpp"

#include <array>
#include <cctype>
#include <ctime>
#include <string>
#include <vector>

#include "core/ascii_case.hpp"
#include "core/rfc3339.hpp"
#include "core/trim.hpp"

namespace feeds {

namespace {

constexpr std::string_view kBlanks = " \t\r\n";

// Splits RFC 822's text into its blank- or comma-separated words.
std::vector<std::string_view> wordsOf(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t at = 0;
  // Eight words are already more than rfc822 accepts, so splitting can stop there and the text is
  // still refused.
  while (at < text.size() && words.size() < 8) {
    const std::size_t start = text.find_first_not_of(" \t\r\n,", at);
    if (start == std::string_view::npos) break;
    const std::size_t end = text.find_first_of(" \t\r\n,", start);
    words.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    at = end == std::string_view::npos ? text.size() : end;
  }
  return words;
}

// Accepts digits only, with no sign or blank. The callers allow at most four digits, so `value`
// cannot overflow.
std::optional<int> number(std::string_view digits, std::size_t minLength, std::size_t maxLength) {
  if (digits.size() < minLength || digits.size() > maxLength) return std::nullopt;
  int value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

std::optional<int> monthNamed(std::string_view word) {
  static constexpr std::array<std::string_view, 12> kMonths = {"jan", "feb", "mar", "apr", "may", "jun",
                                                               "jul", "aug", "sep", "oct", "nov", "dec"};
  // Only the first three letters count: "Sept" and "September" both give 9.
  if (word.size() < 3) return std::nullopt;
  const std::string prefix = core::AsciiLowered(word.substr(0, 3));
  for (std::size_t i = 0; i < kMonths.size(); ++i) {
    if (prefix == kMonths[i]) return static_cast<int>(i) + 1;
  }
  return std::nullopt;
}

// The zone's offset east of UTC in minutes.
std::optional<int> zoneOffset(std::string_view zone) {
  // `front` needs a non-empty zone, which holds because wordsOf never yields an empty word.
  if ((zone.front() == '+' || zone.front() == '-') && zone.size() == 5) {
    const std::optional<int> hours = number(zone.substr(1, 2), 2, 2);
    const std::optional<int> minutes = number(zone.substr(3, 2), 2, 2);
    if (!hours || !minutes || *minutes > 59) return std::nullopt;
    // "-0530" gives 5 * 60 + 30 = 330, returned as -330.
    const int offset = *hours * 60 + *minutes;
    return zone.front() == '-' ? -offset : offset;
  }
  struct named {
    std::string_view name;
    int hours;
  };
  static constexpr named kZones[] = {{"ut", 0},   {"utc", 0},  {"gmt", 0},  {"z", 0},    {"est", -5}, {"edt", -4},
                                     {"cst", -6}, {"cdt", -5}, {"mst", -7}, {"mdt", -6}, {"pst", -8}, {"pdt", -7}};
  const std::string lowered = core::AsciiLowered(zone);
  for (const named& known : kZones) {
    if (lowered == known.name) return known.hours * 60;
  }
  return std::nullopt;
}

bool isWeekday(std::string_view word) {
  // Month names are excluded so that a date starting with its month does not lose that word as if
  // it were a weekday. The cast is needed because isalpha is undefined for negative char values.
  return !word.empty() && std::isalpha(static_cast<unsigned char>(word.front())) && !monthNamed(word).has_value();
}

std::optional<std::int64_t> rfc822(std::string_view text) {
  std::vector<std::string_view> words = wordsOf(text);
  if (!words.empty() && isWeekday(words.front())) words.erase(words.begin());
  // What remains is day, month, year and clock, with the zone as an optional fifth word.
  if (words.size() < 4 || words.size() > 5) return std::nullopt;
  const std::optional<int> day = number(words[0], 1, 2);
  const std::optional<int> month = monthNamed(words[1]);
  std::optional<int> year = number(words[2], 2, 4);
  if (!day || !month || !year || words[2].size() == 3) return std::nullopt;
  // Two-digit years pivot at 50: 49 becomes 2049 and 50 becomes 1950. Three-digit years were
  // refused just above.
  if (words[2].size() == 2) *year += *year < 50 ? 2000 : 1900;
  const std::string_view clock = words[3];
  // The length is tested first, so the index stays inside the word; below, too, `clock[2]` is read
  // only once the clock is known to have 5 or 8 characters.
  const bool withSeconds = clock.size() == 8 && clock[5] == ':';
  if ((clock.size() != 5 && !withSeconds) || clock[2] != ':') return std::nullopt;
  const std::optional<int> hour = number(clock.substr(0, 2), 2, 2);
  const std::optional<int> minute = number(clock.substr(3, 2), 2, 2);
  const std::optional<int> second = withSeconds ? number(clock.substr(6, 2), 2, 2) : std::optional<int>(0);
  if (!hour || !minute || !second || *hour > 23 || *minute > 59 || *second > 59) return std::nullopt;
  // A date without a zone is taken as UTC, while a zone that is present but unknown refuses the
  // date.
  const std::optional<int> offset = words.size() == 5 ? zoneOffset(words[4]) : std::optional<int>(0);
  if (!offset || *day < 1 || *day > 31) return std::nullopt;
  std::tm civil{};
  // std::tm counts years from 1900 and months from 0.
  civil.tm_year = *year - 1900;
  civil.tm_mon = *month - 1;
  civil.tm_mday = *day;
  civil.tm_hour = *hour;
  civil.tm_min = *minute;
  civil.tm_sec = *second;
  // timegm normalises its argument in place, so the requested day and month are kept for the
  // comparison.
  const std::tm asked = civil;
  const std::time_t seconds = timegm(&civil);
  // timegm moves an impossible day (31 Feb) on: such a date is refused.
  if (civil.tm_mday != asked.tm_mday || civil.tm_mon != asked.tm_mon) return std::nullopt;
  // The clock was read as if it were UTC, so an eastern offset is subtracted: 05:00 +0200 has
  // offset 120, loses 7200 seconds and becomes 03:00 UTC.
  return (static_cast<std::int64_t>(seconds) - std::int64_t{*offset} * 60) * 1000;
}

}  // namespace

std::optional<std::int64_t> ReadFeedDate(std::string_view text) {
  text = core::Trim(text, kBlanks);
  if (text.empty() || text.size() > 64) return std::nullopt;
  core::Instant at;
  // Fractions finer than a millisecond are cut off: 1,999,999 nanoseconds add 1.
  if (core::ParseRfc3339(text, at)) return at.unixSeconds * 1000 + at.nanos / 1000000;
  return rfc822(text);
}

}  // namespace feeds
