/*
 * Parses the avatar size list and checks the section's values in turn, returning the first problem
 * found. The check reuses AvatarSizes, so a list is accepted exactly when it yields at least one
 * size.
 */
#include "settings/avatars_section.hpp"

#include <algorithm>
#include <charconv>
#include <string_view>

#include "core/address_set.hpp"
#include "core/trim.hpp"

namespace settings {

namespace {

constexpr int kSmallest = 16;
constexpr int kLargest = 512;
constexpr std::size_t kMostSizes = 4;

bool parseSize(std::string_view text, int& size) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), size);
  // The end test refuses trailing text such as "64px", and a number too large for int sets
  // `error`.
  return error == std::errc() && end == text.data() + text.size() && size >= kSmallest && size <= kLargest;
}

}  // namespace

std::vector<int> AvatarSizes(const std::string& list) {
  std::vector<int> sizes;
  std::string_view rest = list;
  while (true) {
    const std::size_t comma = rest.find(',');
    int size = 0;
    // Without a comma, substr takes all that is left. An empty entry does not parse, so "64," and
    // "64,,128" are refused whole.
    if (!parseSize(core::Trim(rest.substr(0, comma), " \t"), size)) return {};
    sizes.push_back(size);
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  // unique only drops equal neighbours, so the sort comes first. The limit then counts distinct
  // sizes: "64,64,128,16,32" has five entries but four sizes, and passes.
  std::sort(sizes.begin(), sizes.end());
  sizes.erase(std::unique(sizes.begin(), sizes.end()), sizes.end());
  if (sizes.size() > kMostSizes) return {};
  return sizes;
}

std::string AvatarsSettingsProblem(const avatarsStruct& settings) {
  if (AvatarSizes(settings.Sizes).empty())
    return "avatar_sizes must list one to four sizes, each from 16 to 512, separated by commas";
  if (settings.RefreshDays < 1) return "avatar_refresh_days must be at least 1";
  if (settings.MaxBytes < 1) return "avatar_max_bytes must be at least 1";
  if (settings.MaxPixels < 1) return "avatar_max_pixels must be at least 1";
  if (settings.Concurrency < 1) return "avatars_concurrency must be at least 1";
  if (settings.AllowPrivate != 0 && settings.AllowPrivate != 1) return "avatars_allow_private must be 0 or 1";
  core::AddressSet exempt;
  if (!core::AddressSet::Parse(settings.PrivateExempt, exempt)) return "avatars_private_exempt has a malformed entry";
  if (settings.Period < 1) return "avatar_period must be at least 1";
  return {};
}

}  // namespace settings
