#pragma once

#include <string_view>

namespace routes {

// The console's files from web-console/, built into the binary (the source
// defining them is generated at build time).
extern const std::string_view kConsoleIndexHtml;
extern const std::string_view kConsoleStyles;
extern const std::string_view kConsoleScript;
extern const std::string_view kConsoleIcon;

}  // namespace routes
