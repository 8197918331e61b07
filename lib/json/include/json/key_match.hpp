#pragma once

#include <string_view>

namespace json {

// True when the document's member key equals the record's ASCII field key
// under Unicode simple case folding: ASCII letters in either case, and the
// two non-ASCII letters that fold onto ASCII ones, U+212A KELVIN SIGN (k)
// and U+017F LATIN SMALL LETTER LONG S (s).
bool KeyFoldEquals(std::string_view documentKey, std::string_view fieldKey);

}  // namespace json
