#pragma once

#include <string>
#include <vector>

namespace settings {

// What is wrong with the file's lines as lines, for the control tool: a
// header of no known section, a line that is not one key=value pair, a key
// before any header or unknown to its section. Each names its line (from 1)
// and what to do; a key is named only when it looks like one.
std::vector<std::string> LayoutFindings(const std::vector<std::string>& lines);

}  // namespace settings
