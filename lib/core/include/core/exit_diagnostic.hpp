#pragma once

#include <string_view>

namespace core {

// The end of a start that cannot go on (bad settings, a route table that
// cannot be built): `text` and a line feed as one line on standard error,
// then exit status 2. Static destructors run as on any exit.
[[noreturn]] void ExitWithDiagnostic(std::string_view text);

// Where that line goes instead of straight to standard error: the log's
// writer sets itself, so that the line comes after the log's lines before it.
void SetDiagnosticWriter(void (*write)(std::string_view line));

}  // namespace core
