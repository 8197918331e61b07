/*
 * Holds the settings page against the key list in the code: both are turned into one-line rows and
 * compared as vectors, so a missing, extra, moved or differently defaulted key fails.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "settings/layout.hpp"

namespace {

// The rows of the keys table of docs/settings.md, between its markers, as
// "[section] key default" (the first three cells, code marks dropped).
std::vector<std::string> pageRows() {
  std::ifstream page(BRINDLET_SOURCE_ROOT "/docs/settings.md");
  std::vector<std::string> rows;
  bool inTable = false;
  for (std::string line; std::getline(page, line);) {
    if (line == "<!-- every key: kept equal to the loader's own list by a unit test -->") inTable = true;
    if (line == "<!-- end of every key -->") break;
    if (!inTable || !line.starts_with("| `[")) continue;
    std::vector<std::string> cells;
    // Dropping the leading bar makes the section the first cell: "| `[a]` | `k` | `1` |" ends up
    // as "[a] k 1".
    std::stringstream split(line.substr(1));
    for (std::string cell; std::getline(split, cell, '|');) {
      std::string text;
      for (const char c : cell) {
        if (c != '`') text += c;
      }
      cells.push_back(
          text.substr(text.find_first_not_of(' '), text.find_last_not_of(' ') - text.find_first_not_of(' ') + 1));
    }
    // A default written as "absent" becomes empty text, leaving the row with a trailing blank,
    // just as an empty defaultText does on the other side. A row with fewer than three cells makes
    // at() throw.
    rows.push_back(cells.at(0) + " " + cells.at(1) + " " + (cells.at(2) == "absent" ? "" : cells.at(2)));
  }
  return rows;
}

TEST(SettingsPage, ListsEveryKeyTheLoaderKnowsWithItsDefaultAndNoOther) {
  std::vector<std::string> known;
  for (const settings::SectionKeys& section : settings::KnownSections()) {
    for (const settings::KeyDefault& key : section.keys) {
      known.push_back("[" + std::string(section.name) + "] " + std::string(key.key) + " " + key.defaultText);
    }
  }
  std::string expected;
  for (const std::string& row : known) expected += row + "\n";
  EXPECT_EQ(pageRows(), known) << "the loader's keys:\n" << expected;
}

}  // namespace
