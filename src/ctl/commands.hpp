#pragma once

#include <span>
#include <string_view>

namespace ctl {

// Exit statuses of the tool.
inline constexpr int kSuccess = 0;
inline constexpr int kFinding = 1;  // a finding, or a failure
inline constexpr int kUsage = 2;

// Runs the command named by the arguments (the program's name left out).
int Run(std::span<const std::string_view> arguments);

}  // namespace ctl
