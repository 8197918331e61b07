#pragma once

#include <string>

#include "ctl/import_plan.hpp"
#include "ctl/settings_check.hpp"

namespace ctl {

struct ImportRequest {
  std::string file;
  bool dryRun = false;
  bool linkYml = false;  // the file is a theme's link list, not an export document
};

// Reads the file, checks every value, and applies the changes in one
// transaction (or only lists them with dryRun); the exit status.
int Import(const Settings& settings, const ImportRequest& request);

}  // namespace ctl
