#pragma once

// UTF-8 for every layer: decoding one sequence, encoding one code point,
// counting code points and cutting on a sequence boundary.

#include <cstddef>
#include <string>
#include <string_view>

namespace core {

inline constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";  // U+FFFD

// One decoded sequence: its code point and its length in bytes (1..4), or
// length 0 when the text does not start with a well-formed sequence.
struct Utf8Rune {
  char32_t code = 0;
  std::size_t length = 0;
};

// Decodes the sequence at the front of `text`. Not well-formed: an empty text,
// a stray continuation byte, an overlong form, an encoded surrogate, a value
// above U+10FFFF or a sequence cut short. Callers replace or escape such a
// byte alone and go on with the next one.
Utf8Rune DecodeUtf8(std::string_view text);

// Appends the UTF-8 encoding of the code point `code` (at most U+10FFFF).
void AppendUtf8(std::string& out, char32_t code);

// True when `text` is a run of well-formed sequences (the empty text too).
bool IsWellFormedUtf8(std::string_view text);

// The number of code points in `text`: every byte that is not a UTF-8
// continuation byte starts one. Exact for well-formed text (what the JSON
// reader hands over, invalid input already replaced by U+FFFD).
std::size_t CodePointCount(std::string_view text);

// The largest length not above `maxBytes` at which `text` can be cut without
// splitting a UTF-8 sequence. Looks back at most three bytes, so a run of
// stray continuation bytes is cut at `maxBytes` itself.
std::size_t Utf8CutPoint(std::string_view text, std::size_t maxBytes);

}  // namespace core
