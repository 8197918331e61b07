#pragma once

#include <charconv>
#include <concepts>
#include <cstddef>
#include <string>
#include <string_view>

#include "core/error.hpp"

namespace json {

// Reads JSON tokens from a body, left to right, one pass. Two kinds of
// trouble are kept apart: malformed text stops the read at once (every
// reading call then returns false), while a well-formed value of the wrong
// type is only noted, so that the rest of the object is still read.
class Scanner {
 public:
  // Deepest nesting of objects and arrays that is read.
  static constexpr int kMaxDepth = 10000;

  explicit Scanner(std::string_view text) : text_(text) {}

  // Skips JSON whitespace and returns the next byte, or -1 at the end.
  int Peek();

  // Skips whitespace and consumes `c` if it comes next.
  bool TryConsume(char c);

  // Skips whitespace and consumes `c`; malformed when something else comes.
  bool Expect(char c, std::string_view what);

  // At 'n': consumes the literal null.
  bool ReadNull();

  // At '"': appends the string's decoded text to `out`.
  bool ReadString(std::string& out);

  // Reads the value that comes next into an integer. A well-formed value
  // that is not a decimal integer within I's range is a type mismatch.
  // `depth` counts the containers around the value.
  template <std::integral I>
  bool ReadInteger(I& out, int depth);

  // Reads the value that comes next into text; any other value is a mismatch.
  bool ReadText(std::string& out, int depth);

  // Reads the value that comes next into a boolean; any other value is a mismatch.
  bool ReadBool(bool& out, int depth);

  // Checks and passes over one value of any kind, nested `depth` containers
  // deep, without recursion.
  bool SkipValue(int depth);

  // Skips the value that comes next and notes that it had the wrong type.
  bool SkipMismatch(int depth, std::string_view expected);

  // Fails when opening a container inside `depth` others goes too deep.
  bool CheckDepth(int depth);

  // Records malformed text at the current position; returns false.
  bool Fail(std::string_view what);

  // No error, or the first malformed-text error, or the first mismatch.
  core::Error Result() const;

 private:
  enum class Number { kInteger, kOther, kMalformed };

  Number ScanNumber(std::string_view& digits);
  void NoteMismatch(std::string_view what);
  bool SkipScalar();
  bool SkipLiteral(std::string_view word);
  bool ReadEscape(std::string& out);
  bool ReadHex4(unsigned& value);

  std::string_view text_;
  std::size_t pos_ = 0;
  std::string malformed_;
  std::string mismatch_;
};

template <std::integral I>
bool Scanner::ReadInteger(I& out, int depth) {
  const int next = Peek();
  if (next != '-' && (next < '0' || next > '9')) return SkipMismatch(depth, "an integer");
  std::string_view digits;
  switch (ScanNumber(digits)) {
    case Number::kMalformed:
      return Fail("malformed number");
    case Number::kOther:
      NoteMismatch("number with a fraction or exponent for an integer");
      return true;
    case Number::kInteger:
      break;
  }
  I value{};
  // The digits are a checked integer literal, so only the range can fail.
  if (std::from_chars(digits.data(), digits.data() + digits.size(), value).ec != std::errc{}) {
    NoteMismatch("integer out of range");
    return true;
  }
  out = value;
  return true;
}

}  // namespace json
