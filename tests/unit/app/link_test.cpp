// Which links an application may carry to the blog's readers.

#include <gtest/gtest.h>

#include "check/link.hpp"

namespace {

TEST(LinkTest, OnlyWebSchemesAndNoControlCharacters) {
  struct Case {
    const char* link;
    bool safe;
  };
  const Case cases[] = {
      {"", true},
      {" ", true},
      {"http://x", true},
      {"https://x", true},
      {"HTTPS://Example.COM/a?b=c#d", true},
      {"example.com/blog", true},
      {"example.com:8080/x", true},
      {"//cdn.example/i.png", true},
      {"/img/a.png", true},
      {"a/b:c", true},  // ':' after a '/': part of the path
      {"x?y=a:b", true},
      {"  https://x  ", true},  // blanks around are not part of it
      {"https://x\n", true},
      {"javascript:alert(1)", false},
      {"JaVaScRiPt:alert(1)", false},
      {" javascript:alert(1)", false},
      {"\x01javascript:alert(1)", false},
      {"javascript:1/alert(1)", false},
      {"data:text/html,<script>alert(1)</script>", false},
      {"vbscript:msgbox(1)", false},
      {"file:///etc/passwd", false},
      {"localhost:3000", false},
      {":x", false},
      {"java\tscript:alert(1)", false},
      {"https://x\r/y", false},
      {"https://x/\ny", false},
      {"https://x/\x7fy", false},
      {"https://x/\xC2\x85y", false},              // NEL, a C1 control
      {"\xE3\x80\x80javascript:alert(1)", false},  // an ideographic space is no blank to strip
  };
  for (const auto& c : cases) EXPECT_EQ(check::IsSafeLink(c.link), c.safe) << c.link;
}

}  // namespace
