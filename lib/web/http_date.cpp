/*
 * Returns the current time in the form of an HTTP Date header, formatting it again only when the
 * second has changed. The view points at this thread's cached text, which a later call may
 * overwrite, so callers must copy it to keep it.
 */
#include "web/http_date.hpp"

#include <ctime>
#include <string>

#include <fmt/format.h>

#include "core/instant.hpp"

namespace web {

std::string_view HttpDate() {
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // Each thread has its own cache and needs no lock.
  thread_local std::time_t cachedSecond = -1;
  thread_local std::string cached;
  const std::time_t now = std::time(nullptr);
  if (now != cachedSecond) {
    const core::DateTime t = core::ToUtc(core::Instant{now, 0});
    cached = fmt::format("{}, {:02} {} {:04} {:02}:{:02}:{:02} GMT", kDays[core::DayOfWeek(t)], t.day,
                         kMonths[t.month - 1], t.year, t.hour, t.minute, t.second);
    cachedSecond = now;
  }
  return cached;
}

}  // namespace web
