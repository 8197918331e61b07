/*
 * Checks two things made from the public links: the OPML text and the random choice. The OPML
 * tests build a list with a single link and compare only its outline line, except for the empty
 * list, where the whole document is compared. The random test cannot expect a fixed order, so it
 * checks size, distinctness and range over many draws.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "server/opml.hpp"
#include "server/random_links.hpp"

namespace {

// The link's ID is 1, which matters where feeds are passed along: they are looked up by link ID.
std::vector<message::PublicGroup> oneLink(const std::string& siteName, const std::string& link) {
  return {{"g", "", {{1, siteName, link, "", ""}}}};
}

// The line of the one link outline.
std::string linkLine(const std::string& opml) {
  // Looks for the type attribute right after the tag name, then cuts before the newline, so
  // neither the indentation nor the line end is part of the comparison.
  const std::size_t start = opml.find("<outline type=");
  return opml.substr(start, opml.find('\n', start) - start);
}

TEST(Opml, AttributesCarryMarkupBlanksAndBadBytesAsText) {
  EXPECT_EQ(linkLine(server::OpmlOf(oneLink("a<b>&\"c\"", "https://x/?a=1&b=2"))),
            "<outline type=\"link\" text=\"a&lt;b&gt;&amp;&quot;c&quot;\" htmlUrl=\"https://x/?a=1&amp;b=2\"/>");
  // Blanks survive attribute normalisation; what XML cannot hold becomes U+FFFD.
  EXPECT_EQ(linkLine(server::OpmlOf(oneLink("t\tn\nr\r", "x"))),
            "<outline type=\"link\" text=\"t&#9;n&#10;r&#13;\" htmlUrl=\"x\"/>");
  // The control character 01, the stray byte FF and the sequence EF BF BF, which is U+FFFF, each
  // turn into one U+FFFD (EF BF BD). The valid character after them is kept.
  EXPECT_EQ(linkLine(server::OpmlOf(oneLink(std::string("a\x01") + "\xff" + "\xEF\xBF\xBF" + "猫", "x"))),
            "<outline type=\"link\" text=\"a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD猫\" htmlUrl=\"x\"/>");
}

TEST(Opml, ALinkWhoseFeedIsKnownIsAnRssOutlineWithItsAddress) {
  EXPECT_EQ(
      linkLine(server::OpmlOf(oneLink("a", "https://a/"), {{1, "https://a/feed?x=1&y=\"2\""}})),
      "<outline type=\"rss\" text=\"a\" htmlUrl=\"https://a/\" xmlUrl=\"https://a/feed?x=1&amp;y=&quot;2&quot;\"/>");
  // The only known feed belongs to link 2, so link 1 stays a plain link without xmlUrl.
  EXPECT_EQ(linkLine(server::OpmlOf(oneLink("a", "https://a/"), {{2, "https://other/feed"}})),
            "<outline type=\"link\" text=\"a\" htmlUrl=\"https://a/\"/>");
}

TEST(Opml, NoGroupsIsAnEmptyBody) {
  EXPECT_EQ(server::OpmlOf({}),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<opml version=\"2.0\">\n  <head>\n    <title>Links</title>\n"
            "  </head>\n  <body>\n  </body>\n</opml>\n");
}

TEST(PickRandom, DistinctFromTheGivenAndAllWhenFewer) {
  std::vector<message::PublicLink> links;
  for (std::int64_t id = 1; id <= 10; ++id) links.push_back({id, "", "", "", ""});
  std::set<std::int64_t> firsts;
  for (int draw = 0; draw < 200; ++draw) {
    const std::vector<message::PublicLink> picked = server::PickRandom(links, 4);
    ASSERT_EQ(picked.size(), 4u);
    std::set<std::int64_t> ids;
    for (const message::PublicLink& link : picked) ids.insert(link.ID);
    EXPECT_EQ(ids.size(), 4u);
    // The set is sorted, so its first and last elements are the lowest and highest ID drawn, and
    // these two checks cover them all.
    EXPECT_GE(*ids.begin(), 1);
    EXPECT_LE(*ids.rbegin(), 10);
    firsts.insert(picked.front().ID);
  }
  // With an even draw, one link misses first place 200 times in a row with a chance of 0.9^200,
  // under one in a billion, so a failure here points to a biased choice and not to bad luck.
  EXPECT_EQ(firsts.size(), 10u) << "every link should come first in some of 200 draws";
  EXPECT_EQ(server::PickRandom(links, 50).size(), 10u);
  EXPECT_TRUE(server::PickRandom({}, 3).empty());
}

}  // namespace
