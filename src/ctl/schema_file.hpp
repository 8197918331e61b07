#pragma once

#include <string>

namespace ctl {

// The installed schema file.
inline constexpr const char* kInstalledSchemaFile = "/usr/share/brindlet/schema.sql";

// The schema file the tool applies: the installed one when it exists, else
// db/schema.sql of the source tree the tool was built from.
std::string FindSchemaFile();

}  // namespace ctl
