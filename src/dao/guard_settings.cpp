/*
 * Loads the application guard's settings and checks their ranges before anyone uses them. The
 * check stops at the first bad value and names its key but not the value.
 */
#include "dao/guard_settings.hpp"

#include "dao/ini_tool.hpp"
#include "dao/init.hpp"

namespace dao {

std::string GuardSettingsProblem(const guardStruct& settings) {
  if (settings.ApplyPerHour < 1) return "apply_per_hour must be at least 1";
  if (settings.ApplyBurst < 1) return "apply_burst must be at least 1";
  if (settings.MaxWaiting < 0) return "max_waiting must not be negative";
  if (settings.RefuseDuplicates != 0 && settings.RefuseDuplicates != 1) return "refuse_duplicates must be 0 or 1";
  if (settings.ApplyPeriod < 1) return "apply_period must be at least 1";
  return {};
}

std::optional<guardStruct> LoadGuardSettings() {
  guardStruct settings;
  // The relative path is resolved against the folder of this source file, so moving the file to
  // another depth changes which settings file is read.
  if (!LoadIfPresent(kSettingsFile, "guard", settings)) return std::nullopt;
  if (const std::string problem = GuardSettingsProblem(settings); !problem.empty()) {
    ini::Fail("settings file: [guard] " + problem);
  }
  return settings;
}

}  // namespace dao
