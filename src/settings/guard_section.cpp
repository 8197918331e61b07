/*
 * Checks the guard values one after another and returns the text for the first one out of range,
 * so a later problem shows only once the earlier one is corrected.
 */
#include "settings/guard_section.hpp"

namespace settings {

std::string GuardSettingsProblem(const guardStruct& settings) {
  if (settings.ApplyPerHour < 1) return "apply_per_hour must be at least 1";
  if (settings.ApplyBurst < 1) return "apply_burst must be at least 1";
  if (settings.MaxWaiting < 0) return "max_waiting must not be negative";
  if (settings.RefuseDuplicates != 0 && settings.RefuseDuplicates != 1) return "refuse_duplicates must be 0 or 1";
  if (settings.ApplyPeriod < 1) return "apply_period must be at least 1";
  return {};
}

}  // namespace settings
