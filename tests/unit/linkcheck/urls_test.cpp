/*
 * Checks by fixed examples the string helpers around a link check: which URLs to try for a link,
 * which host and user agent stand for the blog, and which content types count as HTML or images.
 * No test here needs a network or shared state.
 */
#include "linkcheck/urls.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace linkcheck {
namespace {

TEST(UrlsTest, CandidatesTryHttpsThenHttpOnlyWithoutAScheme) {
  using List = std::vector<std::string>;
  EXPECT_EQ(CandidateUrls("friend.example/blog"), (List{"https://friend.example/blog", "http://friend.example/blog"}));
  // The colon before a port must not be read as the end of a scheme.
  EXPECT_EQ(CandidateUrls("friend.example:8080"), (List{"https://friend.example:8080", "http://friend.example:8080"}));
  EXPECT_EQ(CandidateUrls("http://friend.example"), (List{"http://friend.example"}));
  EXPECT_EQ(CandidateUrls("HTTPS://friend.example"), (List{"HTTPS://friend.example"}));
  // Another scheme is kept, for the fetcher to refuse as a bad URL.
  EXPECT_EQ(CandidateUrls("ftp://friend.example"), (List{"ftp://friend.example"}));
  EXPECT_EQ(CandidateUrls(""), List{});
}

// Port and letter case come through unchanged, while path, query, fragment and anything up to '@'
// are cut. The brackets of an IPv6 host stay, which keeps its own colons apart from the one before
// the port.
TEST(UrlsTest, SiteHostIsTheAuthorityWithoutUserInformation) {
  EXPECT_EQ(SiteHost("https://blog.example"), "blog.example");
  EXPECT_EQ(SiteHost("https://Blog.example:8443/about?x#y"), "Blog.example:8443");
  EXPECT_EQ(SiteHost("http://me@blog.example/"), "blog.example");
  EXPECT_EQ(SiteHost("http://[2001:db8::1]:81/"), "[2001:db8::1]:81");
  EXPECT_EQ(SiteHost(""), "");
}

TEST(UrlsTest, UserAgentNamesTheBlogWhenItHasAnAddress) {
  EXPECT_EQ(UserAgent("https://blog.example"), "Brindlet-LinkCheck/1 (+https://blog.example)");
  EXPECT_EQ(UserAgent(""), "Brindlet-LinkCheck/1");
}

TEST(UrlsTest, ContentTypesAreReadWithoutParametersOrCase) {
  EXPECT_TRUE(IsHtmlType("text/html"));
  EXPECT_TRUE(IsHtmlType(" Text/HTML ; charset=utf-8"));
  EXPECT_TRUE(IsHtmlType("application/xhtml+xml"));
  EXPECT_FALSE(IsHtmlType("text/plain"));
  // Comparing only the beginning of the type would wrongly accept this one.
  EXPECT_FALSE(IsHtmlType("text/htmlx"));
  EXPECT_FALSE(IsHtmlType(""));
  EXPECT_TRUE(IsImageType("image/png"));
  EXPECT_TRUE(IsImageType("IMAGE/svg+xml; charset=utf-8"));
  EXPECT_FALSE(IsImageType("text/html"));
  EXPECT_FALSE(IsImageType(""));
}

}  // namespace
}  // namespace linkcheck
