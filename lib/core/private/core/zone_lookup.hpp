#pragma once

#include "core/zone.hpp"

namespace core {

// The zone named by values of TZ and TZDIR (null when unset), found the way
// the C library finds it: TZ unset is /etc/localtime; empty, UTC; a leading
// colon is dropped; a relative name is a file under TZDIR (else
// /usr/share/zoneinfo); a value that names no zone file is read as a POSIX
// rule; what is neither is UTC.
Zone FindZone(const char* tz, const char* tzdir);

// The process's zone, found from its environment on first use and kept.
const Zone& LocalZone();

}  // namespace core
