#pragma once

#include <string_view>

namespace dao {

// The process's settings file, for Load called from a source file of this
// folder: secret.ini at the root of the source tree (or BRINDLET_CONFIG).
inline constexpr std::string_view kSettingsFile = "../../secret.ini";

}  // namespace dao
