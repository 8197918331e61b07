/*
 * Holds the process-wide run mode, which starts as debug and can be set from the environment or by
 * a direct call. Printing consults the mode on each call, so a change takes effect with the next
 * line.
 */
#include "web/mode.hpp"

#include <atomic>
#include <cstdlib>
#include <string>

#include "core/exit_diagnostic.hpp"
#include "logging/logging.hpp"

namespace web {

namespace {

std::atomic<Mode> currentMode{Mode::Debug};

constexpr std::string_view kDebugTag = "[BRINDLET-debug] ";

}  // namespace

// Overwrites a mode set earlier, even when the variable is missing, since that case stores debug
// too.
void InitMode() {
  const char* value = std::getenv("BRINDLET_MODE");
  const std::string_view text = value ? value : "";
  if (text.empty() || text == "debug") {
    SetMode(Mode::Debug);
  } else if (text == "release") {
    SetMode(Mode::Release);
  } else if (text == "test") {
    SetMode(Mode::Test);
  } else {
    core::ExitWithDiagnostic(fmt::format("BRINDLET_MODE: unknown run mode \"{}\" (use debug, release or test)", text));
  }
}

Mode CurrentMode() { return currentMode.load(std::memory_order_relaxed); }

void SetMode(Mode mode) { currentMode.store(mode, std::memory_order_relaxed); }

void DebugPrint(std::string_view text) {
  if (!IsDebugging()) return;
  std::string line;
  line.reserve(kDebugTag.size() + text.size() + 1);
  line += kDebugTag;
  line += text;
  // The tag keeps the line from being empty, so back() is valid even for an empty text.
  if (line.back() != '\n') line += '\n';
  logging::Stdout(line);
}

void PrintError(std::string_view text) {
  if (!IsDebugging()) {
    logging::Printf("[ERROR] {}", text);
    return;
  }
  std::string line = fmt::format("{}[ERROR] {}", kDebugTag, text);
  if (line.back() != '\n') line += '\n';
  logging::WriteAll(2, line);
}

}  // namespace web
