/*
 * Reads the settings file through settings::Read and hands out its findings as lines for the tool.
 */
#include "ctl/settings_check.hpp"

#include <grp.h>
#include <unistd.h>

namespace ctl {

namespace {

gid_t serverGroup() {
  if (const struct group* entry = ::getgrnam(kServerGroup)) return entry->gr_gid;
  // Without that group on the machine, the caller's own effective group stands in.
  return ::getegid();
}

}  // namespace

core::Error ReadSettings(const std::string& path, Settings& settings) {
  settings = settings::Read(path, serverGroup());
  return settings.unreadable;
}

void CheckSettings(const Settings& settings, Findings& findings) {
  for (const settings::Finding& finding : settings.findings) {
    // A finding without a tool text is left out.
    if (!finding.toolText.empty()) findings.push_back(finding.toolText);
  }
}

// The pointer leads into `settings`, which must outlive its use.
const dao::mysqlStruct* UsableMysql(const Settings& settings, Findings& findings) {
  if (settings.values.mysqlUsable) return &settings.values.mysql;
  for (const settings::Finding& finding : settings.findings) {
    if (finding.section == "mysql" && !finding.toolText.empty()) findings.push_back(finding.toolText);
  }
  return nullptr;
}

}  // namespace ctl
