/*
 * Reads a file in binary mode into a string, leaving `text` untouched when the file cannot be
 * opened.
 */
#include "ctl/read_file.hpp"

#include <fstream>
#include <sstream>

namespace ctl {

bool ReadFile(const std::string& path, std::string& text) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream content;
  if (file) content << file.rdbuf();
  if (!file || file.bad()) return false;
  text = std::move(content).str();
  return true;
}

}  // namespace ctl
