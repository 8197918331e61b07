#pragma once

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "core/local_zone.hpp"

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
  class Variable {
   public:
    Variable(const char* name, const char* value) : name_(name) {
      if (const char* old = std::getenv(name)) saved_ = old;
      Set(value);
    }
    ~Variable() { Restore(); }
    void Restore() { Set(saved_ ? saved_->c_str() : nullptr); }

   private:
    void Set(const char* value) {
      if (value != nullptr) {
        setenv(name_, value, 1);
      } else {
        unsetenv(name_);
      }
    }
    const char* name_;
    std::optional<std::string> saved_;
  };

  static void Reload() {
    tzset();
    core::ReloadLocalZoneForTesting();
  }

  Variable tz_;
  std::optional<Variable> tzdir_;
};

}  // namespace testsupport
