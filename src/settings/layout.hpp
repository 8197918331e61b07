#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace settings {

// A key of a section, and its value when the file does not give it (empty:
// absent, off).
struct KeyDefault {
  std::string_view key;
  std::string defaultText;
};

struct SectionKeys {
  std::string_view name;
  std::vector<KeyDefault> keys;
};

// Every section the server reads, with its keys in their order. A feature's
// section goes here with it; docs/settings.md lists the same keys.
const std::vector<SectionKeys>& KnownSections();

// What is wrong with the file's lines as lines, for the control tool: a
// header of no known section, a line that is not one key=value pair, a key
// before any header or unknown to its section. Each names its line (from 1)
// and what to do; a key is named only when it looks like one.
std::vector<std::string> LayoutFindings(const std::vector<std::string>& lines);

}  // namespace settings
