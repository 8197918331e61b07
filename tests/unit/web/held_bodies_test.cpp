#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "web/answer_body.hpp"
#include "web/held_bodies.hpp"

namespace web {
namespace {

constexpr std::size_t kLong = HeldBodies::kMatchedFrom;

std::string Text(std::size_t size, char fill, char last = 'z') {
  std::string text(size, fill);
  text.back() = last;
  return text;
}

TEST(HeldBodiesTest, AnEqualLongBodyIsSentFromTheTextHeld) {
  HeldBodies table;
  const AnswerBody first = table.Match(Text(kLong, 'a'));
  ASSERT_TRUE(first.IsShared()) << "a long body is held from its first answer on";
  const AnswerBody second = table.Match(Text(kLong, 'a'));
  EXPECT_EQ(second.SharedText(), first.SharedText()) << "one copy for both";
  EXPECT_EQ(table.Alive(), 1u);
}

// Bodies that must stay apart: the same length and all but one byte, or
// another length; and a body under the length matched, never held.
TEST(HeldBodiesTest, OnlyBodiesEqualByteForByteShareATextAndShortOnesAreLeftAlone) {
  HeldBodies table;
  const AnswerBody held = table.Match(Text(kLong, 'a'));
  struct Case {
    const char* what;
    std::string text;
  };
  const Case cases[] = {
      {"the last byte differs", Text(kLong, 'a', 'y')},
      {"one byte longer", Text(kLong + 1, 'a')},
  };
  for (const Case& c : cases) {
    const AnswerBody other = table.Match(c.text);
    EXPECT_NE(other.SharedText(), held.SharedText()) << c.what;
    EXPECT_EQ(other.View(), c.text) << c.what;
  }
  const AnswerBody shortBody = table.Match(Text(kLong - 1, 'a'));
  EXPECT_FALSE(shortBody.IsShared());
  EXPECT_EQ(table.Match(Text(kLong - 1, 'a')).View(), shortBody.View());
}

TEST(HeldBodiesTest, ABodySharedByAReadIsHeldAsItIsAndMatchedByLaterEqualOnes) {
  HeldBodies table;
  const auto read = std::make_shared<const std::string>(Text(kLong, 'r'));
  EXPECT_EQ(table.Match(AnswerBody::Shared(read)).SharedText(), read);
  EXPECT_EQ(table.Match(AnswerBody::Shared(read)).SharedText(), read) << "again, by its identity";
  const auto rerun = std::make_shared<const std::string>(*read);
  EXPECT_EQ(table.Match(AnswerBody::Shared(rerun)).SharedText(), read) << "another run's equal text";
  EXPECT_EQ(table.Match(Text(kLong, 'r')).SharedText(), read) << "a body of its own, equal";
}

TEST(HeldBodiesTest, ABodyLeavesTheTableWithItsLastHolder) {
  HeldBodies table;
  {
    const AnswerBody first = table.Match(Text(kLong, 'a'));
    const AnswerBody second = table.Match(Text(kLong, 'a'));
    EXPECT_EQ(table.Alive(), 1u);
  }
  EXPECT_EQ(table.Alive(), 0u);
  const AnswerBody again = table.Match(Text(kLong, 'a'));
  EXPECT_TRUE(again.IsShared());
  EXPECT_EQ(again.View(), Text(kLong, 'a'));
  EXPECT_EQ(table.Alive(), 1u);
}

// Texts gone are swept as new ones come, so a stream of different long
// answers does not grow the table; an address used again by a new text is
// not taken for the old one.
TEST(HeldBodiesTest, TextsGoneAreSweptAndTheirAddressesNotTrusted) {
  HeldBodies table;
  for (int i = 0; i < 1000; ++i) {
    std::string text = Text(kLong, 'a');
    text[0] = static_cast<char>(i);
    text[1] = static_cast<char>(i >> 8);
    const AnswerBody body = table.Match(std::move(text));
    ASSERT_TRUE(body.IsShared());
    ASSERT_EQ(static_cast<unsigned char>(body.View()[0]), static_cast<unsigned char>(i & 0xff));
  }
  EXPECT_EQ(table.Alive(), 0u);
}

}  // namespace
}  // namespace web
