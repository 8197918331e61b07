#pragma once

#include <cstdint>
#include <string>
#include <tuple>

#include "core/fields.hpp"

namespace settings {

// The "[guard]" section of the application route; an absent key keeps its
// default.
struct guardStruct {
  std::int64_t ApplyPerHour = 10;  // tokens a client gains per period
  std::int64_t ApplyBurst = 5;     // tokens a client starts with and may save
  std::int64_t MaxWaiting = 1000;  // links with status 1 at most
  std::int64_t RefuseDuplicates = 1;
  std::int64_t ApplyPeriod = 3600;  // seconds of the "hour"; shorter only for tests

  static constexpr auto Fields() {
    return std::tuple{core::Member("apply_per_hour", &guardStruct::ApplyPerHour),
                      core::Member("apply_burst", &guardStruct::ApplyBurst),
                      core::Member("max_waiting", &guardStruct::MaxWaiting),
                      core::Member("refuse_duplicates", &guardStruct::RefuseDuplicates),
                      core::Member("apply_period", &guardStruct::ApplyPeriod)};
  }
};

// Why the settings cannot be used; empty when they can.
std::string GuardSettingsProblem(const guardStruct& settings);

}  // namespace settings
