/*
 * Generates random records, encodes them and checks that decoding gives back an equal record.
 * `TextMaker` is the one source of randomness, passed by reference so that each draw advances the
 * same sequence. It makes only valid UTF-8, because bad bytes are replaced with U+FFFD and could
 * not read back unchanged.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "core/utf8_text.hpp"
#include "json/reader.hpp"
#include "json/writer.hpp"
#include "json_shapes.hpp"
#include "print.hpp"

namespace {

// Valid UTF-8 text drawn from the characters the writer treats specially
// and a spread of ordinary ones, 1- to 4-byte.
class TextMaker {
 public:
  explicit TextMaker(std::uint64_t seed) : random_(seed) {}

  std::string Text() {
    std::string out;
    const int length = Below(12);
    for (int i = 0; i < length; ++i) core::AppendUtf8(out, Pick());
    return out;
  }

  // Half of the draws, on average, fall within two of either end of the 64-bit range; the rest are
  // arbitrary 64-bit values or small ones from -100 to 100.
  std::int64_t Integer() {
    switch (Below(4)) {
      case 0:
        return static_cast<std::int64_t>(random_());
      case 1:
        return INT64_MIN + Below(3);
      case 2:
        return INT64_MAX - Below(3);
      default:
        return Below(201) - 100;
    }
  }

  // Gives 0 to n - 1; `n` must be positive, since 0 would divide by zero.
  int Below(int n) { return static_cast<int>(random_() % static_cast<std::uint64_t>(n)); }

 private:
  char32_t Pick() {
    static constexpr char32_t kSpecial[] = {
        0x00, 0x01, 0x08, 0x09,  0x0A,  0x0C,   0x0D,   0x1F,   '"',    '\\',   '/',    '<',     '>',     '&',
        0x7F, 0x80, 0xE9, 0x7FF, 0x800, 0x2028, 0x2029, 0xD7FF, 0xE000, 0xFFFD, 0xFFFF, 0x10000, 0x1F600, 0x10FFFF};
    switch (Below(3)) {
      case 0:
        return kSpecial[Below(std::size(kSpecial))];
      case 1:
        return static_cast<char32_t>(0x20 + Below(0x5F));
      default: {
        char32_t code = static_cast<char32_t>(random_() % 0x110000);
        return code >= 0xD800 && code < 0xE000 ? U'x' : code;  // no surrogates in valid UTF-8
      }
    }
  }

  std::mt19937_64 random_;
};

// Braced initializers are evaluated left to right, so the same seed gives the same fields;
// function arguments have no such order.
shapes::Site MakeSite(TextMaker& make) { return {make.Text(), make.Text(), make.Text(), make.Text()}; }

shapes::Nested MakeNested(TextMaker& make) {
  shapes::Nested nested;
  nested.head = {make.Integer(), make.Integer()};
  nested.named.name = make.Text();
  nested.total = make.Integer();
  for (int i = make.Below(4); i > 0; --i) nested.sites.push_back(MakeSite(make));
  return nested;
}

template <class R>
void ExpectReadBack(const R& record) {
  const std::string text = json::Encode(record);
  R back;
  const core::Error error = json::Decode(text, back);
  // `ASSERT_FALSE` leaves only this helper, not the calling test, which is why the loop below asks
  // `HasFailure()` itself.
  ASSERT_FALSE(error) << error.Message() << " in " << text;
  EXPECT_EQ(record, back) << "text: " << text;
}

TEST(JsonRoundTrip, GeneratedRecordsReadBackUnchanged) {
  // The engine's output is fixed by the standard, so a failing record comes up again on the next
  // run.
  TextMaker make(20200703);
  for (int i = 0; i < 2000; ++i) {
    ExpectReadBack(shapes::Ids{make.Integer(), make.Integer()});
    ExpectReadBack(MakeSite(make));
    ExpectReadBack(MakeNested(make));
    if (HasFailure()) return;
  }
}

}  // namespace
