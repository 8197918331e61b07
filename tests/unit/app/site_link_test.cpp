/*
 * Checks how links to sites are brought to one normal form, so that different spellings of a link
 * can be recognised as duplicates. One function maps a link to its normal form, and another lists
 * the spellings that lead back to it. The two must agree: a spelling missing from the list would
 * let a duplicate go unnoticed. Links that really differ must keep different normal forms.
 */
#include "server/site_link.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "core/ascii_case.hpp"

namespace server {
namespace {

TEST(SiteLinkTest, NormalisesSchemeHostPortAndFinalSlash) {
  const std::pair<const char*, const char*> cases[] = {
      {"HTTP://Example.com/", "http://example.com"},
      {"http://example.com:80", "http://example.com"},
      {"http://example.com", "http://example.com"},
      {"example.com", "http://example.com"},  // no scheme: read as http
      {"Example.com:80/", "http://example.com"},
      {"https://example.com:443/", "https://example.com"},
      {"https://example.com", "https://example.com"},
      {"https://example.com:80", "https://example.com:80"},  // not https's default
      {"http://example.com:443", "http://example.com:443"},
      {"http://example.com:8080/", "http://example.com:8080"},
      {"http://example.com/Blog/", "http://example.com/Blog"},    // the path keeps its case
      {"http://example.com/blog//", "http://example.com/blog/"},  // one final "/" only
      {"http://example.com/?Q=1", "http://example.com/?Q=1"},
      {"http://User@Example.com/", "http://User@example.com"},
      {"http://[2001:DB8::1]:80/", "http://[2001:db8::1]"},
      {"http://[2001:db8::1]", "http://[2001:db8::1]"},
      {"FTP://Files.example.com/", "ftp://files.example.com"},
      {"example.com/go?to=http://x", "http://example.com/go?to=http://x"},
      {"", "http://"},
  };
  for (const auto& [link, want] : cases) EXPECT_EQ(NormaliseSiteLink(link), want) << link;
}

TEST(SiteLinkTest, TellsDistinctLinksApart) {
  // Pairs that differ in scheme, path, path case, port or host name. Merging one of them would
  // report a new site as a duplicate.
  const std::pair<const char*, const char*> cases[] = {
      {"https://example.com", "http://example.com"},          {"http://example.com/blog", "http://example.com"},
      {"http://example.com/Blog", "http://example.com/blog"}, {"http://example.com:8080", "http://example.com"},
      {"http://www.example.com", "http://example.com"},
  };
  for (const auto& [a, b] : cases) EXPECT_NE(NormaliseSiteLink(a), NormaliseSiteLink(b)) << a << " vs " << b;
}

// The duplicate lookup asks the database for these spellings (compared
// without letter case); every link with the same normal form must be among them.
TEST(SiteLinkTest, SpellingsCoverEveryLinkOfTheSameNormalForm) {
  // Varies the scheme, letter case, default port and final slash, also with a path, where the port
  // belongs before the path and the slash after it.
  const std::vector<std::string> links = {
      "http://example.com",
      "HTTP://Example.com/",
      "http://example.com:80",
      "http://example.com:80/",
      "example.com",
      "Example.com/",
      "example.com:80",
      "EXAMPLE.com:80/",
      "https://example.com/a",
      "https://example.com:443/a/",
      "http://example.com:8080/x",
      "ftp://example.com/",
      "http://[2001:db8::1]:80/",
  };
  for (const std::string& link : links) {
    const std::string normal = NormaliseSiteLink(link);
    std::vector<std::string> spellings = SiteLinkSpellings(normal);
    // Scheme written or left out, default port written or left out, and slash or none make 2 * 2 *
    // 2 = 8 spellings, reached for http on port 80.
    EXPECT_LE(spellings.size(), 8u);
    // Lowers the spellings, and the link below, to mimic the database's comparison without letter
    // case.
    for (std::string& s : spellings) s = core::AsciiLowered(s);
    EXPECT_NE(std::find(spellings.begin(), spellings.end(), core::AsciiLowered(link)), spellings.end())
        << link << " not among the spellings of " << normal;
  }
  EXPECT_EQ(SiteLinkSpellings("https://example.com").size(), 4u);  // scheme kept, port and slash vary
  // The scheme may be left out and the slash may vary, but port 8080 has to be written: 2 * 2 = 4.
  EXPECT_EQ(SiteLinkSpellings("http://example.com:8080").size(), 4u);
  // The scheme has to stay and no port variant is listed, so only the slash varies.
  EXPECT_EQ(SiteLinkSpellings("ftp://example.com").size(), 2u);
}

}  // namespace
}  // namespace server
