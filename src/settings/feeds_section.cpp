/*
 * Checks the feed settings in a fixed order and returns the first problem as text that names the
 * key, or an empty string when all checks pass.
 */
#include "settings/feeds_section.hpp"

#include "core/address_set.hpp"

namespace settings {

std::string FeedsSettingsProblem(const feedsStruct& settings) {
  if (settings.FetchMinutes < 1) return "fetch_minutes must be at least 1";
  if (settings.Concurrency < 1) return "feeds_concurrency must be at least 1";
  if (settings.PostsPerLink < 1) return "posts_per_link must be at least 1";
  if (settings.KeepDays < 1) return "keep_days must be at least 1";
  if (settings.MaxPosts < 1) return "max_posts must be at least 1";
  if (settings.MaxBytes < 1) return "feed_max_bytes must be at least 1";
  // The flag is stored as an integer, so other values are refused here.
  if (settings.AllowPrivate != 0 && settings.AllowPrivate != 1) return "feeds_allow_private must be 0 or 1";
  // Parsed only to learn whether the text is well formed; the set is then dropped.
  core::AddressSet exempt;
  if (!core::AddressSet::Parse(settings.PrivateExempt, exempt)) return "feeds_private_exempt has a malformed entry";
  if (settings.FetchPeriod < 1) return "fetch_period must be at least 1";
  return {};
}

}  // namespace settings
