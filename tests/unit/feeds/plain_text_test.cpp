/*
 * Checks the turning of HTML into one line of plain text, and the two helpers for cutting text by
 * characters and for collapsing blanks. The inputs are UTF-8, so the cases also cover characters
 * of several bytes and bytes that are not valid.
 */
#include "feeds/plain_text.hpp"

#include <gtest/gtest.h>

namespace {

struct textCase {
  const char* html;
  const char* text;
};

class PlainTextTest : public testing::TestWithParam<textCase> {};

TEST_P(PlainTextTest, DecodesEntitiesDropsMarkupAndCollapsesBlanks) {
  EXPECT_EQ(feeds::PlainTextOfHtml(GetParam().html), GetParam().text) << GetParam().html;
}

// The end of a block such as p or li leaves a blank between words, while inline tags leave none:
// "Two <b>bold</b>er" gives "Two bolder". Script and style vanish with their contents. A "<" that
// opens no tag stays as text.
INSTANTIATE_TEST_SUITE_P(
    Html, PlainTextTest,
    testing::Values(textCase{"plain words", "plain words"}, textCase{"  many \t\n blanks  ", "many blanks"},
                    textCase{"Fish &amp; chips &lt;3 &eacute;t&eacute;&nbsp;!", "Fish & chips <3 été !"},
                    textCase{"<p>One</p><p>Two <b>bold</b>er</p>", "One Two bolder"},
                    textCase{"before <img src=x onerror=alert(1)> after", "before after"},
                    textCase{"a<script>alert(1)</script>b<style>p{}</style>c", "abc"},
                    textCase{"<div><ul><li>x</li><li>y</li></ul></div>", "x y"},
                    textCase{"unclosed <em>markup", "unclosed markup"}, textCase{"&#x1F600; &#169;", "😀 ©"},
                    textCase{"1 < 2 and 3 > 2", "1 < 2 and 3 > 2"}, textCase{"", ""}));

TEST(CutToCharactersTest, KeepsWholeCodePoints) {
  EXPECT_EQ(feeds::CutToCharacters("abc", 5), "abc");
  EXPECT_EQ(feeds::CutToCharacters("abcdef", 3), "abc");
  EXPECT_EQ(feeds::CutToCharacters("日本語テキスト", 3), "日本語");
  EXPECT_EQ(feeds::CutToCharacters("a😀b", 2), "a😀");
  EXPECT_EQ(feeds::CutToCharacters("", 3), "");
}

TEST(CollapsedTextTest, DropsControlCharactersAndKeepsOtherText) {
  // The length is given because the text holds a zero byte. The literal is split after \x01 since
  // the "c" would otherwise be read as another hex digit.
  EXPECT_EQ(feeds::CollapsedText(std::string("a\0b\x01"
                                             "c\x7F d",
                                             8)),
            "abc d");
  EXPECT_EQ(feeds::CollapsedText("\xC2\xA0 x \xC2\xA0"), "x");
  // A byte that is not valid UTF-8 becomes U+FFFD, three bytes long.
  EXPECT_EQ(feeds::CollapsedText("bad \xFF byte"), "bad \xEF\xBF\xBD byte");
}

}  // namespace
