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

// "[ERROR] " and the text on standard error, in every mode: after the debug
// tag in debug mode, as a line of the standard log otherwise.
void PrintError(std::string_view text);

}  // namespace web
