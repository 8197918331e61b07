#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ctl/settings_file.hpp"
#include "dao/init.hpp"

namespace ctl {

// What the settings file holds, read without ending the process.
struct Settings {
  std::string path;
  std::vector<std::string> lines;
  std::optional<dao::mysqlStruct> mysql;  // none when the section cannot be used
};

// Reads the file; an error names the path and the reason.
core::Error ReadSettings(const std::string& path, Settings& settings);

// The file's mode, owner group and every section's keys and values. No
// value from the file ever appears in a finding.
void CheckSettings(Settings& settings, Findings& findings);

// The "[mysql]" section as the server reads it, or a finding.
std::optional<dao::mysqlStruct> ReadMysql(const std::vector<std::string>& lines, Findings& findings);

}  // namespace ctl
