#pragma once

#include <string_view>

namespace web {

// The run mode, handed to what prints or records by it (the engine, the
// recovery); ModeFromEnvironment (web/environment.hpp) reads it.
enum class Mode { Debug, Release, Test };

// A debug-mode line on standard output: the debug tag, a blank, the text, a
// line feed where the text lacks one. Nothing outside debug mode.
void DebugPrint(Mode mode, std::string_view text);

// "[ERROR] " and the text on standard error, in every mode: after the debug
// tag in debug mode, as a line of the standard log otherwise.
void PrintError(Mode mode, std::string_view text);

}  // namespace web
