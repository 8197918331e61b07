#pragma once

#include "ctl/settings_file.hpp"
#include "settings/settings.hpp"

namespace ctl {

// What the settings file holds, read as the server reads it.
using Settings = settings::Reading;

// Reads the file; an error names the path and the reason.
core::Error ReadSettings(const std::string& path, Settings& settings);

// The check's findings of the reading: the file's mode and lines, and every
// section's keys and values. No value from the file ever appears in one.
void CheckSettings(const Settings& settings, Findings& findings);

// The "[mysql]" section as the server reads it, or none with its findings.
const dao::mysqlStruct* UsableMysql(const Settings& settings, Findings& findings);

}  // namespace ctl
