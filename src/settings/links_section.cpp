/*
 * Checks the links values in a fixed order and returns the text for the first that cannot be used.
 * An empty site_url is accepted and skips the address test.
 */
#include "settings/links_section.hpp"

#include "core/address_set.hpp"
#include "settings/site_address.hpp"

namespace settings {

std::string LinksSettingsProblem(const linksStruct& settings) {
  if (settings.CheckHours < 1) return "check_hours must be at least 1";
  if (!settings.SiteUrl.empty() && !IsSiteAddress(settings.SiteUrl))
    return "site_url must be an http:// or https:// address";
  if (settings.CheckConcurrency < 1) return "check_concurrency must be at least 1";
  if (settings.HideAfterFailures < 0) return "hide_after_failures must not be negative";
  if (settings.AllowPrivate != 0 && settings.AllowPrivate != 1) return "links_allow_private must be 0 or 1";
  // Parsed only to learn whether the list is well formed; the set itself is dropped when the
  // function returns.
  core::AddressSet exempt;
  if (!core::AddressSet::Parse(settings.PrivateExempt, exempt)) return "links_private_exempt has a malformed entry";
  if (settings.CheckPeriod < 1) return "check_period must be at least 1";
  return {};
}

}  // namespace settings
