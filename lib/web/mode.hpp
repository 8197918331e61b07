#pragma once

#include <string_view>

namespace web {

enum class Mode { Debug, Release, Test };

// Reads BRINDLET_MODE: empty or missing is debug, "release", "test"; any
// other value ends the process with status 2 and a message naming it.
void InitMode();
Mode CurrentMode();
void SetMode(Mode mode);
inline bool IsDebugging() { return CurrentMode() == Mode::Debug; }

// A debug-mode line on standard output: the debug tag, a blank, the text, a
// line feed where the text lacks one. Nothing outside debug mode.
void DebugPrint(std::string_view text);

// The same tag and "[ERROR] " on standard error, in debug mode only.
void DebugPrintError(std::string_view text);

}  // namespace web
