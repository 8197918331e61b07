#pragma once

#include <cstddef>
#include <string_view>

namespace core {

// The number of code points in `text`: every byte that is not a UTF-8
// continuation byte starts one. Exact for well-formed text (what the JSON
// reader hands over, invalid input already replaced by U+FFFD).
std::size_t CodePointCount(std::string_view text);

// The largest length not above `maxBytes` at which `text` can be cut without
// splitting a UTF-8 sequence. Looks back at most three bytes, so a run of
// stray continuation bytes is cut at `maxBytes` itself.
std::size_t Utf8CutPoint(std::string_view text, std::size_t maxBytes);

}  // namespace core
