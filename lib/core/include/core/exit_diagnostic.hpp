#pragma once

#include <string_view>

namespace core {

// The end of a start that cannot go on (bad settings, a route table that
// cannot be built): `text` and a line feed as one write to standard error,
// then exit status 2. Static destructors run as on any exit.
[[noreturn]] void ExitWithDiagnostic(std::string_view text);

}  // namespace core
