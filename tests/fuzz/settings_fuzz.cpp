// The settings file parser on arbitrary file contents, from memory: the
// input is split into lines as the file reader splits them and applied to
// both sections the server reads.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dao/ini_tool.hpp"
#include "dao/init.hpp"

namespace {

// Each line keeps its line feed; text after the last line feed is dropped.
std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  for (std::size_t end; (end = text.find('\n')) != std::string_view::npos;) {
    lines.emplace_back(text.substr(0, end + 1));
    text.remove_prefix(end + 1);
  }
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> lines = SplitLines({reinterpret_cast<const char*>(data), size});
  dao::mysqlStruct mysql;
  (void)dao::FillFromLines(lines, "mysql", mysql);
  dao::adminStruct admin;
  (void)dao::FillFromLines(lines, "admin", admin);
  return 0;
}
