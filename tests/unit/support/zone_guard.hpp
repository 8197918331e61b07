#pragma once

#include <ctime>
#include <optional>

#include "core/local_zone.hpp"
#include "scoped_env.hpp"

namespace testsupport {

// Sets TZ (and TZDIR when given; a null value unsets the variable) for the
// guard's lifetime and puts the previous values back afterwards, for the C
// library and for the conversions in core alike.
class ZoneGuard {
 public:
  explicit ZoneGuard(const char* zone) : tz_("TZ", zone) { Reload(); }
  ZoneGuard(const char* zone, const char* zoneDir) : tz_("TZ", zone), tzdir_(std::in_place, "TZDIR", zoneDir) {
    Reload();
  }
  ~ZoneGuard() {
    tzdir_.reset();
    tz_.Restore();
    Reload();
  }
  ZoneGuard(const ZoneGuard&) = delete;
  ZoneGuard& operator=(const ZoneGuard&) = delete;

 private:
  static void Reload() {
    tzset();
    core::ReloadLocalZoneForTesting();
  }

  ScopedEnv tz_;
  std::optional<ScopedEnv> tzdir_;
};

}  // namespace testsupport
