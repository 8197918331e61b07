#pragma once

#include <cstdint>
#include <string>
#include <tuple>

#include "core/fields.hpp"

namespace settings {

// The "[links]" section: the checks of the friendship links. An absent key
// keeps its default; no "[links]" header: no checks at all.
struct linksStruct {
  std::int64_t CheckHours = 24;        // hours between two checks of one link
  std::string SiteUrl;                 // the blog's own address; empty: no backlink check
  std::int64_t CheckConcurrency = 4;   // checks in flight at once
  std::int64_t HideAfterFailures = 0;  // failed checks in a row that hide a shown link; 0: never
  std::int64_t AllowPrivate = 0;       // 1: every address may be fetched (intranets, tests)
  std::string PrivateExempt;           // "CIDR,…" let through the address rule
  std::string CaFile;                  // trusted authorities; empty: the system's
  std::int64_t CheckPeriod = 3600;     // seconds of the "hour"; shorter only for tests

  static constexpr auto Fields() {
    return std::tuple{core::Member("check_hours", &linksStruct::CheckHours),
                      core::Member("site_url", &linksStruct::SiteUrl),
                      core::Member("check_concurrency", &linksStruct::CheckConcurrency),
                      core::Member("hide_after_failures", &linksStruct::HideAfterFailures),
                      core::Member("links_allow_private", &linksStruct::AllowPrivate),
                      core::Member("links_private_exempt", &linksStruct::PrivateExempt),
                      core::Member("links_ca_file", &linksStruct::CaFile),
                      core::Member("check_period", &linksStruct::CheckPeriod)};
  }
};

// Why the settings cannot be used; empty when they can.
std::string LinksSettingsProblem(const linksStruct& settings);

}  // namespace settings
