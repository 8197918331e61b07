#pragma once

#include <string>

namespace dao {

// The settings file holds the database password: when its group or others may
// read it, one warning line naming the file and its mode goes to standard
// error. Nothing else happens; a file that cannot be examined is left to the
// reading to report.
void WarnIfReadableByOthers(const std::string& path);

}  // namespace dao
