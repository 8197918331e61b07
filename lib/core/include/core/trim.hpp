#pragma once

#include <string_view>

namespace core {

// `text` without the bytes of `set` at either end; empty when it holds
// nothing else. The set is the caller's: blanks differ from one syntax to
// the next.
std::string_view Trim(std::string_view text, std::string_view set);

}  // namespace core
