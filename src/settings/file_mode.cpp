/*
 * Judges the permission bits of the settings file by one rule, ModeProblem, and words the result
 * for two readers: a start-up log line, judged for the process's own effective group, and a
 * finding judged for a group the caller names. A failed stat gives an empty text in both.
 */
#include "settings/file_mode.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

namespace settings {

std::string ModeWarning(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return {};
  const unsigned mode = info.st_mode & 07777;
  if (ModeProblem(mode, info.st_gid, ::getegid()).empty()) return {};
  return fmt::format("Settings file {} has mode {:04o}: readable by group or others (chmod 600 it)", path, mode);
}

std::string ModeFinding(const std::string& path, gid_t serverGroup) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return {};
  const std::string problem = ModeProblem(info.st_mode, info.st_gid, serverGroup);
  return problem.empty() ? problem : "settings file " + path + ": " + problem;
}

std::string ModeProblem(unsigned mode, gid_t fileGroup, gid_t serverGroup) {
  // Callers may pass a raw st_mode, as ModeFinding does; the mask drops the file type bits, so
  // 0100644 is judged and printed as 0644.
  mode &= 07777;
  if ((mode & S_IROTH) != 0) {
    return fmt::format("mode {:04o}: others may read the password (chmod o-rwx it)", mode);
  }
  if ((mode & S_IRGRP) != 0 && fileGroup != serverGroup) {
    return fmt::format(
        "mode {:04o}: a group other than the server's may read the password (chgrp it to the "
        "server's group, or chmod g-rwx it)",
        mode);
  }
  return {};
}

}  // namespace settings
