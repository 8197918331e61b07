#include "web/mode.hpp"

#include <string>

#include "logging/logging.hpp"

namespace web {

namespace {

constexpr std::string_view kDebugTag = "[BRINDLET-debug] ";

}  // namespace

void DebugPrint(Mode mode, std::string_view text) {
  if (mode != Mode::Debug) return;
  std::string line;
  line.reserve(kDebugTag.size() + text.size() + 1);
  line += kDebugTag;
  line += text;
  if (line.back() != '\n') line += '\n';
  logging::Stdout(line);
}

void PrintError(Mode mode, std::string_view text) {
  if (mode != Mode::Debug) {
    logging::Printf("[ERROR] {}", text);
    return;
  }
  std::string line = fmt::format("{}[ERROR] {}", kDebugTag, text);
  if (line.back() != '\n') line += '\n';
  logging::WriteAll(2, line);
}

}  // namespace web
