// UTF-8 decoding, encoding and counting, shared by the JSON reader and
// writer, the access log and the field checks.

#include <string>

#include <gtest/gtest.h>

#include "core/utf8_text.hpp"

namespace {

// The cases sit at the edges of each length: U+007F and U+0080, U+07FF and U+0800, U+10000 and
// U+10FFFF, and both sides of the surrogates. For example E7 8C AB gives 0x7000 + 0x300 + 0x2B =
// 0x732B. An overlong form such as E0 9F BF would spell U+07FF in three bytes, and is refused.
TEST(Utf8TextTest, DecodesOnlyWellFormedSequences) {
  struct Case {
    std::string text;
    char32_t code;
    std::size_t length;  // 0: not well-formed
  };
  const Case cases[] = {
      {"a", U'a', 1},
      {std::string(1, '\0'), 0, 1},
      {"\x7F", 0x7F, 1},
      {"\xC2\x80", 0x80, 2},
      {"\xC3\xA9xyz", 0xE9, 2},
      {"\xDF\xBF", 0x7FF, 2},
      {"\xE0\xA0\x80", 0x800, 3},
      {"\xE7\x8C\xAB", 0x732B, 3},
      {"\xED\x9F\xBF", 0xD7FF, 3},
      {"\xEE\x80\x80", 0xE000, 3},
      {"\xEF\xBF\xBD", 0xFFFD, 3},
      {"\xF0\x90\x80\x80", 0x10000, 4},
      {"\xF0\x9F\x90\xB1", 0x1F431, 4},
      {"\xF4\x8F\xBF\xBF", 0x10FFFF, 4},
      {"", 0, 0},
      {"\x80", 0, 0},  // stray continuation byte
      {"\xBF\x80", 0, 0},
      {"\xC0\x80", 0, 0},  // overlong forms
      {"\xC1\xBF", 0, 0},
      {"\xE0\x9F\xBF", 0, 0},
      {"\xF0\x8F\xBF\xBF", 0, 0},
      {"\xED\xA0\x80", 0, 0},  // surrogates
      {"\xED\xBF\xBF", 0, 0},
      {"\xF4\x90\x80\x80", 0, 0},  // above U+10FFFF
      {"\xF5\x80\x80\x80", 0, 0},
      {"\xFF", 0, 0},
      {"\xE7\x8C", 0, 0},  // cut short
      {"\xF0\x9F\x90", 0, 0},
      {"\xC3"
       "a",
       0, 0},  // continuation missing
      {"\xE7\x8C"
       "a",
       0, 0},
  };
  for (const auto& c : cases) {
    // Decodes one sequence from the front and leaves the rest alone: the text ending in "xyz"
    // still has length 2.
    const core::Utf8Rune rune = core::DecodeUtf8(c.text);
    EXPECT_EQ(rune.length, c.length) << testing::PrintToString(c.text);
    // A refused sequence is judged by its length of 0; its code is left unchecked.
    if (c.length != 0) {
      EXPECT_EQ(rune.code, c.code) << testing::PrintToString(c.text);
    }
  }
}

TEST(Utf8TextTest, EncodesEachLengthAndDecodesBack) {
  struct Case {
    char32_t code;
    std::string want;
  };
  const Case cases[] = {
      {0x24, "$"},
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {0xFFFD, "\xEF\xBF\xBD"},
      {0x10000, "\xF0\x90\x80\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
  };
  for (const auto& c : cases) {
    // The leading "x" shows that the encoder appends to the string and does not replace it.
    std::string out = "x";
    core::AppendUtf8(out, c.code);
    EXPECT_EQ(out, "x" + c.want) << std::hex << static_cast<unsigned>(c.code);
    const core::Utf8Rune back = core::DecodeUtf8(c.want);
    EXPECT_EQ(back.code, c.code);
    EXPECT_EQ(back.length, c.want.size());
  }
  EXPECT_EQ(core::kReplacementCharacter, "\xEF\xBF\xBD");
}

TEST(Utf8TextTest, TellsWellFormedTextApart) {
  struct Case {
    std::string text;
    bool want;
  };
  // Malformed bytes are placed in the middle and at the end too, so checking the first character
  // is not enough: in "caf\xE9" the last byte opens a three-byte sequence that never continues.
  const Case cases[] = {
      {"", true},         {"abc", true},       {"猫 \xF0\x9F\x90\xB1", true}, {"a.\xE5xample", false},
      {"caf\xE9", false}, {"\xC0\xAF", false}, {"\xED\xA0\x80", false},       {"\xE7\x8C", false},
  };
  for (const auto& c : cases) EXPECT_EQ(core::IsWellFormedUtf8(c.text), c.want) << c.text;
}

// Counts characters, not bytes: the four-byte cat, a blank and "x" are six bytes but 3 code
// points. U+FFFD written in the text counts like any other character.
TEST(Utf8TextTest, CountsCodePoints) {
  struct Case {
    std::string text;
    std::size_t want;
  };
  const Case cases[] = {
      {"", 0}, {"abc", 3}, {"猫", 1}, {"\xF0\x9F\x90\xB1 x", 3}, {"\xEF\xBF\xBD\xEF\xBF\xBD", 2},
  };
  for (const auto& c : cases) EXPECT_EQ(core::CodePointCount(c.text), c.want) << c.text;
}

}  // namespace
