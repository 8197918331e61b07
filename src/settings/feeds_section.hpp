#pragma once

#include <cstdint>
#include <string>
#include <tuple>

#include "core/fields.hpp"

namespace settings {

// The "[feeds]" section: the newest posts of the shown links, read from
// their feeds. An absent key keeps its default; no "[feeds]" header: no
// fetches at all.
struct feedsStruct {
  std::int64_t FetchMinutes = 60;   // minutes between two fetches of one feed
  std::int64_t Concurrency = 4;     // fetches in flight at once
  std::int64_t PostsPerLink = 5;    // the newest posts kept of each link
  std::int64_t KeepDays = 60;       // posts older than this by their date go
  std::int64_t MaxPosts = 150;      // posts in the public list at most
  std::int64_t MaxBytes = 5242880;  // of a feed's decoded body
  std::int64_t AllowPrivate = 0;    // 1: every address may be fetched (intranets, tests)
  std::string PrivateExempt;        // "CIDR,…" let through the address rule
  std::string CaFile;               // trusted authorities; empty: the system's
  std::int64_t FetchPeriod = 60;    // seconds of the "minute"; shorter only for tests

  static constexpr auto Fields() {
    return std::tuple{core::Member("fetch_minutes", &feedsStruct::FetchMinutes),
                      core::Member("feeds_concurrency", &feedsStruct::Concurrency),
                      core::Member("posts_per_link", &feedsStruct::PostsPerLink),
                      core::Member("keep_days", &feedsStruct::KeepDays),
                      core::Member("max_posts", &feedsStruct::MaxPosts),
                      core::Member("feed_max_bytes", &feedsStruct::MaxBytes),
                      core::Member("feeds_allow_private", &feedsStruct::AllowPrivate),
                      core::Member("feeds_private_exempt", &feedsStruct::PrivateExempt),
                      core::Member("feeds_ca_file", &feedsStruct::CaFile),
                      core::Member("fetch_period", &feedsStruct::FetchPeriod)};
  }
};

// Why the settings cannot be used; empty when they can.
std::string FeedsSettingsProblem(const feedsStruct& settings);

}  // namespace settings
