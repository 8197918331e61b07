#pragma once

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "core/fields.hpp"

namespace settings {

// The "[avatars]" section: the friends' avatars fetched, checked by decoding,
// resized and kept by the blog. An absent key keeps its default; no
// "[avatars]" header: no fetches at all.
struct avatarsStruct {
  std::string Sizes = "64,128";       // square sizes kept, in pixels
  std::int64_t RefreshDays = 7;       // days between two fetches of one avatar
  std::int64_t MaxBytes = 2097152;    // bytes of a fetched image kept; more: cut and refused
  std::int64_t MaxPixels = 25000000;  // pixels an image's header may declare
  std::int64_t Concurrency = 2;       // fetches and decodes at once
  std::int64_t AllowPrivate = 0;      // 1: every address may be fetched (intranets, tests)
  std::string PrivateExempt;          // "CIDR,…" let through the address rule
  std::string CaFile;                 // trusted authorities; empty: the system's
  std::int64_t Period = 86400;        // seconds of the "day"; shorter only for tests

  static constexpr auto Fields() {
    return std::tuple{core::Member("avatar_sizes", &avatarsStruct::Sizes),
                      core::Member("avatar_refresh_days", &avatarsStruct::RefreshDays),
                      core::Member("avatar_max_bytes", &avatarsStruct::MaxBytes),
                      core::Member("avatar_max_pixels", &avatarsStruct::MaxPixels),
                      core::Member("avatars_concurrency", &avatarsStruct::Concurrency),
                      core::Member("avatars_allow_private", &avatarsStruct::AllowPrivate),
                      core::Member("avatars_private_exempt", &avatarsStruct::PrivateExempt),
                      core::Member("avatars_ca_file", &avatarsStruct::CaFile),
                      core::Member("avatar_period", &avatarsStruct::Period)};
  }
};

// The sizes of `avatar_sizes` ("64,128"), ascending and distinct; empty when
// the list is malformed, has a size outside 16..512 or more than four.
std::vector<int> AvatarSizes(const std::string& list);

// Why the settings cannot be used; empty when they can.
std::string AvatarsSettingsProblem(const avatarsStruct& settings);

}  // namespace settings
