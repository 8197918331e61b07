#pragma once

#include <string>
#include <vector>

namespace ctl {

// One line each, every one naming what to do.
using Findings = std::vector<std::string>;

// The group the installed server runs in.
inline constexpr const char* kServerGroup = "brindlet";

}  // namespace ctl
