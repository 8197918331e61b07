#pragma once

#include <string>
#include <vector>

namespace ctl {

// One line each, every one naming what to do.
using Findings = std::vector<std::string>;

// The settings file the tool reads: BRINDLET_CONFIG when set and not empty,
// else the installed file when it exists, else the server's own rule.
std::string FindSettingsFile();

// The installed settings file.
inline constexpr const char* kInstalledSettingsFile = "/etc/brindlet/brindlet.ini";

// The group the installed server runs in.
inline constexpr const char* kServerGroup = "brindlet";

}  // namespace ctl
