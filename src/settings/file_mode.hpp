#pragma once

#include <sys/types.h>

#include <string>

namespace settings {

// The settings file holds the database password. The warning line start-up
// writes when ModeProblem finds the file's mode wrong for the group the
// server runs in; empty when it is fine, or when the file cannot be examined
// (the reading reports that).
std::string ModeWarning(const std::string& path);

// The control tool's finding for the same rule, judged for `serverGroup`:
// "settings file <path>: <problem>"; empty when the mode is fine.
std::string ModeFinding(const std::string& path, gid_t serverGroup);

// The installed rule: a problem only when others may read the file, or its
// group may and that group is not `serverGroup` (the group the server runs
// in). Empty when the mode is fine, else a sentence naming what to do.
std::string ModeProblem(unsigned mode, gid_t fileGroup, gid_t serverGroup);

}  // namespace settings
