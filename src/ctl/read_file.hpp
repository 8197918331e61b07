#pragma once

#include <string>

namespace ctl {

// The whole file's bytes; false when it cannot be opened or read.
bool ReadFile(const std::string& path, std::string& text);

}  // namespace ctl
