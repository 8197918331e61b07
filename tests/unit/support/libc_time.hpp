#pragma once

#include <cstdint>
#include <ctime>

#include "core/instant.hpp"

namespace testsupport {

// The C library's reading of a wall-clock time in the process's zone (TZ),
// the reference the zone code is held to: mktime with the daylight flag left
// to it.
inline std::int64_t LibcMktime(const core::DateTime& t) {
  std::tm parts{};
  parts.tm_year = t.year - 1900;
  parts.tm_mon = t.month - 1;
  parts.tm_mday = t.day;
  parts.tm_hour = t.hour;
  parts.tm_min = t.minute;
  parts.tm_sec = t.second;
  parts.tm_isdst = -1;
  return std::mktime(&parts);
}

}  // namespace testsupport
