// The feeds' date reader on arbitrary text: blanks around a date never
// change it, and a date it reads, written again in RFC 3339 and in RFC 822
// (GMT and a numeric offset), reads back to the same instant (RFC 822 to
// the second).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <string_view>

#include "feeds/feed_date.hpp"

namespace {

void requireEqual(const std::optional<std::int64_t>& a, const std::optional<std::int64_t>& b) {
  if (a != b) std::abort();
}

std::string rfc3339(std::int64_t ms) {
  const std::time_t seconds = static_cast<std::time_t>(ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000));
  std::tm t{};
  gmtime_r(&seconds, &t);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                t.tm_hour, t.tm_min, t.tm_sec, static_cast<int>(ms - static_cast<std::int64_t>(seconds) * 1000));
  return text;
}

// RFC 822 at a zone `offsetMinutes` east of UTC.
std::string rfc822(std::int64_t ms, int offsetMinutes) {
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const std::time_t seconds = static_cast<std::time_t>(ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000)) +
                              static_cast<std::time_t>(offsetMinutes) * 60;
  std::tm t{};
  gmtime_r(&seconds, &t);
  const int magnitude = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
  char text[64];
  std::snprintf(text, sizeof text, "%02d %s %04d %02d:%02d:%02d %c%02d%02d", t.tm_mday, kMonths[t.tm_mon],
                t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec, offsetMinutes < 0 ? '-' : '+', magnitude / 60,
                magnitude % 60);
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::optional<std::int64_t> read = feeds::ReadFeedDate(text);
  if (text.size() < 60) requireEqual(read, feeds::ReadFeedDate(" \t" + text + "\r\n"));
  if (!read) return 0;
  // Years 1..9999 only: the texts above write four digits.
  if (*read < -62135596800000 || *read > 253402300799999) return 0;
  requireEqual(read, feeds::ReadFeedDate(rfc3339(*read)));
  const std::int64_t second = *read - ((*read % 1000) + 1000) % 1000;
  const int offset = size > 0 ? (data[0] % 48 - 24) * 30 : 0;
  const std::optional<std::int64_t> again = feeds::ReadFeedDate(rfc822(*read, offset));
  // A four-digit year far from now may fall outside what the civil
  // conversion holds; a date it reads must be the same second.
  if (again) requireEqual(again, second);
  requireEqual(feeds::ReadFeedDate(rfc822(*read, 0).substr(0, 20) + " GMT"), second);
  return 0;
}
