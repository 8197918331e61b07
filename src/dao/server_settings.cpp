#include "dao/server_settings.hpp"

#include <algorithm>
#include <source_location>
#include <vector>

#include "dao/ini_tool.hpp"

namespace dao {

namespace {

bool hasHeader(const std::vector<std::string>& lines, std::string_view header) {
  return std::any_of(lines.begin(), lines.end(),
                     [header](const std::string& line) { return ini::LineText(line) == header; });
}

}  // namespace

serverStruct LoadServerSettings() {
  serverStruct settings;
  const std::string path = ResolvePath("../../secret.ini", std::source_location::current());
  std::vector<std::string> lines;
  if (core::Error err = TryReadLines(path, lines)) ini::Fail("settings file: " + err.Message());
  // Without its header the section would be read from the first line, where
  // files written before it existed may hold lines no other section reads.
  if (!hasHeader(lines, "[server]")) return settings;
  if (core::Error err = FillFromLines(lines, "server", settings)) {
    ini::Fail("settings file " + path + ": " + err.Message());
  }
  return settings;
}

}  // namespace dao
