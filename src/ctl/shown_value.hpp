#pragma once

// Values of a file that may be hostile, as the tool prints them: cut to a
// log value's length, and each control character written as \u00XX, so
// that a value can neither forge a line of the output nor drive the owner's
// terminal.

#include <string>
#include <string_view>

namespace ctl {

// The value unquoted; text without control characters stays as it is.
std::string PrintableValue(std::string_view value);

// The value as a JSON string, in double quotes, so that where it ends is plain.
std::string QuotedValue(std::string_view value);

}  // namespace ctl
