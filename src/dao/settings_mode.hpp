#pragma once

#include <sys/types.h>

#include <string>

namespace dao {

// The settings file holds the database password: when ModeProblem finds its
// mode wrong for the group the server runs in, one warning line naming the
// file and its mode goes to standard error. Nothing else happens; a file that cannot be examined is left to the
// reading to report.
void WarnIfReadableByOthers(const std::string& path);

// The installed rule: a problem only when others may read the file, or its
// group may and that group is not `serverGroup` (the group the server runs
// in). Empty when the mode is fine, else a sentence naming what to do.
std::string ModeProblem(unsigned mode, gid_t fileGroup, gid_t serverGroup);

}  // namespace dao
