/*
 * Checks whether LinksToHost finds, in a page's markup, an anchor whose href leads to a given
 * host. A table pairs each page with a host and the expected answer, and each row runs as a test
 * of its own. Two further tests give it extreme input: very deep nesting, and badly broken markup
 * parsed on two threads while standard error is diverted to a file.
 */
#include "outbound/html_links.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <thread>

#include "peer.hpp"

namespace outbound {
namespace {

using namespace std::string_view_literals;

struct Case {
  const char* name;
  // A view with a length, since some pages contain NUL bytes. Those rows need the sv suffix; a
  // plain literal would end at its first NUL when converted.
  std::string_view html;
  const char* host;
  bool links;
};

const Case kCases[] = {
    {"absoluteHttp", R"(<p><a href="http://blog.example/post/1">me</a></p>)", "blog.example", true},
    {"caseAndWww", R"(<A HREF="HTTPS://WWW.Blog.Example/">me</A>)", "blog.example", true},
    {"wwwOnTheSite", R"(<a href="https://blog.example">me</a>)", "www.Blog.example", true},
    {"defaultPortWritten", R"(<a href="https://blog.example:443/">s</a><a href="x">)", "blog.example", true},
    {"httpDefaultPortWritten", R"(<a href="http://blog.example:80/">s</a>)", "blog.example", true},
    {"otherPort", R"(<a href="http://blog.example:8080/">s</a>)", "blog.example", false},
    {"samePort", R"(<a href="http://blog.example:8080/">s</a>)", "blog.example:8080", true},
    {"httpsOnTheHttpPort", R"(<a href="https://blog.example:80/">s</a>)", "blog.example", false},
    {"sitePortWithDefaultLink", R"(<a href="https://blog.example/">s</a>)", "blog.example:8080", false},
    {"schemeRelative", R"(<a href="//blog.example/about">s</a>)", "blog.example", true},
    {"blanksAround", "<a href=\" \n https://blog.example/ \t\">s</a>", "blog.example", true},
    {"relativePath", R"(<a href="/about">s</a><a href="blog.example/x">t</a>)", "blog.example", false},
    {"longerHost", R"(<a href="https://blog.example.evil.test/">s</a>)", "blog.example", false},
    {"hostSuffix", R"(<a href="https://myblog.example/">s</a>)", "blog.example", false},
    {"subdomain", R"(<a href="https://www2.blog.example/">s</a>)", "blog.example", false},
    {"userInfoIsNoHost", R"(<a href="https://blog.example@evil.test/">s</a>)", "blog.example", false},
    {"otherSchemes", R"(<a href="ftp://blog.example/">f</a><a href="javascript:'//blog.example/'">j</a>)",
     "blog.example", false},
    {"notAnAnchor", R"(<link href="https://blog.example/"><img src="https://blog.example/i.png">https://blog.example/)",
     "blog.example", false},
    {"anchorWithoutHref", R"(<a name="https://blog.example/">s</a>)", "blog.example", false},
    {"laterAnchor", R"(<ul><li><a href="https://a.test/">a</a><li><a href="https://blog.example/">b</a></ul>)",
     "blog.example", true},
    {"brokenMarkup", R"(<div><p>unclosed <a href=https://blog.example/x>me<div></span><<a)", "blog.example", true},
    {"insideAComment", R"(<!-- <a href="https://blog.example/">old</a> --><p>none</p>)", "blog.example", false},
    {"ipv6Host", R"(<a href="http://[2001:db8::1]/">s</a>)", "[2001:DB8::1]", true},
    {"nulBetweenTags", "<p>x</p>\0<a href=\"https://blog.example/\">s</a>"sv, "blog.example", true},
    {"nulFirst", "\0\0<a href=\"https://blog.example/\">s</a>"sv, "blog.example", true},
    {"nulsBeforeTheFirstTag", "\0\0\0<a href=\"https://blog.example/\">s</a>"sv, "blog.example", true},
    {"nulInTheHref", "<a href=\"https://blog.example\0.evil.test/\">s</a>"sv, "blog.example", false},
    {"utf16WithNuls", "\xff\xfe<\0a\0 \0h\0r\0e\0f\0=\0/\0/\0b\0l\0o\0g\0.\0e\0x\0a\0m\0p\0l\0e\0>\0"sv, "blog.example",
     true},
    {"empty", "", "blog.example", false},
    {"emptyHost", R"(<a href="https://blog.example/">s</a>)", "", false},
};

class LinksToHostTest : public testing::TestWithParam<Case> {};

TEST_P(LinksToHostTest, FindsAnAnchorToTheHost) {
  EXPECT_EQ(LinksToHost(GetParam().html, GetParam().host), GetParam().links) << GetParam().html;
}

// The name is used as it stands, so it must be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Pages, LinksToHostTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(LinksToHostTest, FindsALinkBelowDeepNesting) {
  std::string html;
  // The 50000 elements are still open at the first check. A search that recursed once per level
  // could run out of stack here.
  for (int i = 0; i < 50000; ++i) html += "<div>";
  html += R"(<a href="https://blog.example/">deep</a>)";
  EXPECT_TRUE(LinksToHost(html, "blog.example"));
  for (int i = 0; i < 50000; ++i) html += "</div>";
  html += R"(<a href="https://other.example/">after</a><span><a href="//blog.example/">after</a>)";
  EXPECT_TRUE(LinksToHost(html, "blog.example"));
}

// Whatever the markup, the parser writes nothing to standard error, on any thread.
TEST(LinksToHostTest, WritesNothingToStandardError) {
  // Despite the damage, the markup holds one real anchor to blog.example, so the answer must be
  // true. That anchor has two href attributes, and the first one counts.
  const std::string broken =
      "<!DOCTYPE x [<!ENTITY e SYSTEM 'file:///etc/passwd'>]><html><body>&e;&#xFFFFFFFF;&bogus;"
      "<a href=\"\xff\xfe://x\">\x80\xc3</a></tbody><<<>>><a href=\"https://blog.example/\" href=x>"
      "<?pi ?><![CDATA[x]]></p></html></html><script>&</";
  test::TempFolder folder;
  const std::string captured = folder.Path() + "/stderr";
  std::fflush(stderr);
  // The switch is made on descriptor 2 itself, so it catches direct writes as well as those
  // through stderr. The copy is kept to restore it later.
  const int saved = dup(2);
  const int file = open(captured.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(file, 0);
  dup2(file, 2);
  close(file);
  const bool here = LinksToHost(broken, "blog.example");
  bool there = false;
  // Error reporting silenced for one thread need not be silenced on a new one, so the same page is
  // parsed again there.
  std::thread other([&] { there = LinksToHost(broken, "blog.example"); });
  other.join();
  std::fflush(stderr);
  dup2(saved, 2);
  close(saved);
  // The answers are checked only now that standard error is restored, so no output from a failed
  // check can end up in the captured file.
  EXPECT_TRUE(here);
  EXPECT_TRUE(there);
  std::FILE* written = std::fopen(captured.c_str(), "r");
  ASSERT_NE(written, nullptr);
  std::string text;
  // Read into an int, because a byte of 0xff stored in a char could be mistaken for EOF.
  for (int c = std::fgetc(written); c != EOF; c = std::fgetc(written)) text += static_cast<char>(c);
  std::fclose(written);
  EXPECT_EQ(text, "");
}

}  // namespace
}  // namespace outbound
