/*
 * Picks the path of the schema file, installed or from the source tree.
 */
#include "ctl/schema_file.hpp"

#include <unistd.h>

#include <source_location>
#include <string_view>

#include "core/clean_path.hpp"

namespace ctl {

namespace {

// This file's folder is src/ctl of the tree.
std::string treeSchemaFile() {
  // The path as the compiler was given it: /x/src/ctl/schema_file.cpp leads to /x/db/schema.sql.
  const std::string_view file = std::source_location::current().file_name();
  const std::size_t slash = file.rfind('/');
  const std::string_view folder = slash == std::string_view::npos ? "." : file.substr(0, slash);
  return core::CleanPath(std::string(folder) + "/../../db/schema.sql");
}

}  // namespace

std::string FindSchemaFile() {
  // F_OK tests existence alone, so an installed file that cannot be read is still chosen.
  if (::access(kInstalledSchemaFile, F_OK) == 0) return kInstalledSchemaFile;
  return treeSchemaFile();
}

}  // namespace ctl
