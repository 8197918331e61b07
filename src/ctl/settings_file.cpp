/*
 * Decides which settings file is used; the first match wins, and a configured path is returned
 * without testing that it exists.
 */
#include "ctl/settings_file.hpp"

#include <unistd.h>

#include <cstdlib>

#include "dao/init.hpp"

namespace ctl {

std::string FindSettingsFile() {
  if (const char* configured = std::getenv("BRINDLET_CONFIG"); configured && *configured) return configured;
  if (::access(kInstalledSettingsFile, F_OK) == 0) return kInstalledSettingsFile;
  return dao::SettingsPath();
}

}  // namespace ctl
