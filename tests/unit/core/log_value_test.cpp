// Cutting client values for log lines: bounded, never splitting a UTF-8
// sequence, and saying how much was left out.

#include <string>

#include <gtest/gtest.h>

#include "core/log_value.hpp"

namespace {

TEST(LogValueTest, CutsOnACharacterBoundaryAndNamesWhatWasLeftOut) {
  const std::string cat = "\xF0\x9F\x90\xB1";  // U+1F431, four bytes
  struct Case {
    std::string value;
    std::size_t maxBytes;
    std::string want;
  };
  const Case cases[] = {
      {"", 256, ""},
      {std::string(256, 'a'), 256, std::string(256, 'a')},
      {std::string(257, 'a'), 256, std::string(256, 'a') + "…(+1 bytes)"},
      {std::string(8 * 1024 * 1024, 'x'), 256, std::string(256, 'x') + "…(+8388352 bytes)"},
      // 255 ASCII bytes, then a four-byte character that does not fit: all of it goes.
      {std::string(255, 'a') + cat + "b", 256, std::string(255, 'a') + "…(+5 bytes)"},
      {"ab" + cat, 5, "ab…(+4 bytes)"},
      {"ab" + cat, 6, "ab" + cat},
      {"\xC3\xA9\xC3\xA9", 3, "\xC3\xA9…(+2 bytes)"},
      // Stray continuation bytes are no character to keep whole: cut where the limit is.
      {std::string(10, '\x80'), 4, std::string(4, '\x80') + "…(+6 bytes)"},
      {"abc", 0, "…(+3 bytes)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(core::LogValue(c.value, c.maxBytes), c.want) << c.value.size() << " bytes, limit " << c.maxBytes;
  }
}

TEST(LogValueTest, DefaultLimitIs256Bytes) {
  EXPECT_EQ(core::LogValue(std::string(300, 'y')), std::string(256, 'y') + "…(+44 bytes)");
}

}  // namespace
