/*
 * Checks the public values: public_max_age may be 0 but not negative, and an empty public_url
 * skips the address test.
 */
#include "settings/public_section.hpp"

#include "settings/site_address.hpp"

namespace settings {

std::string PublicSettingsProblem(const publicStruct& settings) {
  if (settings.MaxAge < 0) return "public_max_age must not be negative";
  if (!settings.PublicUrl.empty() && !IsSiteAddress(settings.PublicUrl))
    return "public_url must be an http:// or https:// address";
  return {};
}

}  // namespace settings
