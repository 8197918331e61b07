/*
 * Examines a file's permission bits with stat and logs one line when its group or others may read
 * it.
 */
#include "dao/settings_mode.hpp"

#include <sys/stat.h>

#include "logging/logging.hpp"

namespace dao {

void WarnIfReadableByOthers(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return;
  // The mask drops the file type bits, so the logged mode reads like 0644.
  const unsigned mode = info.st_mode & 07777;
  if ((mode & (S_IRGRP | S_IROTH)) == 0) return;
  logging::Printf("Settings file {} has mode {:04o}: readable by group or others (chmod 600 it)", path, mode);
}

}  // namespace dao
