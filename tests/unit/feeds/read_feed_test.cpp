/*
 * Feeds whole documents in RSS 2.0, RSS 1.0, Atom and JSON Feed to one reader, which has to tell
 * the format from the body itself. The parsed posts are flattened to strings, so that a case can
 * list what it expects in one line per post and a mismatch is readable. The later tests cover XML
 * entities, which must not be expanded, and the length of summaries. Relative links are resolved
 * against the feed's address or, in Atom, against xml:base.
 */
#include "feeds/read_feed.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using feeds::ParsedFeed;
using feeds::ParsedPost;

constexpr std::string_view kFeedUrl = "https://friend.example/blog/feed.xml";
// 2027-01-04T05:00:00Z
constexpr std::int64_t kMorning = 1799038800000;

// Joins the fields in a fixed order: key, title, url, summary, published, updated. A missing time
// is written "none", which keeps it apart from a time of 0.
std::string describe(const ParsedPost& p) {
  auto ms = [](const std::optional<std::int64_t>& v) { return v ? std::to_string(*v) : std::string("none"); };
  return p.key + " | " + p.title + " | " + p.url + " | " + p.summary + " | " + ms(p.publishedMs) + " | " +
         ms(p.updatedMs);
}

// A body that was refused gives the single entry "not a feed", while a feed without posts gives an
// empty list, so the two cannot be mistaken for each other.
std::vector<std::string> described(const std::optional<ParsedFeed>& feed) {
  std::vector<std::string> out;
  if (!feed) return {"not a feed"};
  for (const ParsedPost& post : feed->posts) out.push_back(describe(post));
  return out;
}

struct feedCase {
  const char* name;
  std::string body;
  std::vector<std::string> posts;  // as described(); {"not a feed"} for none
};

class ReadFeedTest : public testing::TestWithParam<feedCase> {};

// Posts without a usable link are left out of the list, so the expected lines are fewer than the
// items in the body. In Rss2, "No link" goes because its guid is marked as no permalink, and "Bad
// scheme" because of javascript:. "By guid" stays, as a guid is a permalink unless it says
// otherwise. "Encoded" has no guid, so its link becomes the key.
TEST_P(ReadFeedTest, ReadsThePosts) {
  EXPECT_EQ(described(feeds::ReadFeed(GetParam().body, kFeedUrl)), GetParam().posts);
}

const std::string kMorningMs = std::to_string(kMorning);
// One hour after kMorning, the 06:00 of the first Atom entry's updated time.
const std::string kLaterMs = std::to_string(kMorning + 3600000);

// The title "First &amp;amp; best" is decoded twice, once as XML and once as HTML, to "First &
// best". In Atom a link without rel counts as alternate, and the edit link is passed over. The
// second entry's base /other/ is itself resolved against the feed's base, which makes "two" into
// /other/two, and its missing published time is taken from updated. A title of type text keeps its
// "<b>", while one of type html loses its tags. In JSON the summary goes before content_text and
// is not treated as HTML.
INSTANTIATE_TEST_SUITE_P(
    Formats, ReadFeedTest,
    testing::Values(
        feedCase{"Rss2",
                 R"(<?xml version="1.0"?><rss version="2.0"><channel><title>F</title>
<item><title>First &amp;amp; best</title><link>/blog/first</link><guid isPermaLink="false">tag:1</guid>
<description><![CDATA[<p>Hello <b>world</b></p>]]></description><pubDate>Mon, 04 Jan 2027 05:00:00 GMT</pubDate></item>
<item><title>By guid</title><guid>https://friend.example/by-guid</guid></item>
<item><title>No link</title><guid isPermaLink="false">x</guid></item>
<item><title>Bad scheme</title><link>javascript:alert(1)</link></item>
<item><title>Encoded</title><link>https://friend.example/e</link>
<content:encoded xmlns:content="http://purl.org/rss/1.0/modules/content/">&lt;i&gt;rich&lt;/i&gt;</content:encoded>
<dc:date xmlns:dc="http://purl.org/dc/elements/1.1/">2027-01-04T05:00:00Z</dc:date></item>
</channel></rss>)",
                 {"tag:1 | First & best | https://friend.example/blog/first | Hello world | " + kMorningMs + " | none",
                  "https://friend.example/by-guid | By guid | https://friend.example/by-guid |  | none | none",
                  "https://friend.example/e | Encoded | https://friend.example/e | rich | " + kMorningMs + " | none"}},
        feedCase{"Rss1",
                 R"(<rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#" xmlns="http://purl.org/rss/1.0/"
 xmlns:dc="http://purl.org/dc/elements/1.1/"><channel rdf:about="https://friend.example/"><title>F</title></channel>
<item rdf:about="https://friend.example/one"><title>One</title><link>https://friend.example/one</link>
<description>Text</description><dc:date>2027-01-04T06:00:00+01:00</dc:date></item></rdf:RDF>)",
                 {"https://friend.example/one | One | https://friend.example/one | Text | " + kMorningMs + " | none"}},
        feedCase{"Atom",
                 R"(<feed xmlns="http://www.w3.org/2005/Atom" xml:base="https://friend.example/posts/"><title>F</title>
<entry><title type="html">&lt;em&gt;Styled&lt;/em&gt; title</title><id>urn:1</id>
<link rel="edit" href="/edit/1"/><link href="one.html"/><summary type="xhtml"><div xmlns="http://www.w3.org/1999/xhtml">
<p>An <b>xhtml</b> summary</p></div></summary><published>2027-01-04T05:00:00Z</published>
<updated>2027-01-04T06:00:00Z</updated></entry>
<entry xml:base="/other/"><title>Text &lt;b&gt; kept</title><id>urn:2</id><link rel="alternate" href="two"/>
<content type="html">&lt;p&gt;From content&lt;/p&gt;</content><updated>2027-01-04T05:00:00Z</updated></entry>
</feed>)",
                 {"urn:1 | Styled title | https://friend.example/posts/one.html | An xhtml summary | " + kMorningMs +
                      " | " + kLaterMs,
                  "urn:2 | Text <b> kept | https://friend.example/other/two | From content | " + kMorningMs + " | " +
                      kMorningMs}},
        feedCase{"JsonFeed",
                 R"({"version":"https://jsonfeed.org/version/1.1","title":"F","items":[
{"id":"1","url":"/j/one","title":"  Json  one ","content_html":"<p>Html &amp; more</p>",
 "date_published":"2027-01-04T05:00:00Z"},
{"id":"2","url":"https://friend.example/j/two","title":"Two","summary":"a <b> c","content_text":"unused"},
{"id":"3","title":"no url"}]})",
                 {"1 | Json one | https://friend.example/j/one | Html & more | " + kMorningMs + " | none",
                  "2 | Two | https://friend.example/j/two | a <b> c | none | none"}},
        feedCase{"BrokenXml", "<rss><channel><item><title>x</title></channel></rss>", {"not a feed"}},
        feedCase{"OtherXml", "<html><body>not a feed</body></html>", {"not a feed"}},
        feedCase{"AtomOutOfItsNamespace", "<feed><entry><id>1</id></entry></feed>", {"not a feed"}},
        feedCase{"JsonWithoutVersion", R"({"items":[{"id":"1","url":"https://friend.example/"}]})", {"not a feed"}},
        feedCase{
            "JsonOfAnotherShape", R"({"version":"https://jsonfeed.org/version/1.1","items":"none"})", {"not a feed"}},
        feedCase{"Empty", "", {"not a feed"}}),
    [](const testing::TestParamInfo<feedCase>& info) { return info.param.name; });

// Puts the doctype between the XML declaration and the root, the only place where XML allows it.
// The title goes in unescaped, so that an entity reference in it reaches the parser as a
// reference.
std::string rssWith(const std::string& doctype, const std::string& title) {
  return "<?xml version=\"1.0\"?>" + doctype + "<rss version=\"2.0\"><channel><item><title>" + title +
         "</title><link>https://friend.example/x</link></item></channel></rss>";
}

// The reference stays in the title as it was written, and the rest of the document is still read:
// declaring an external entity does not by itself make the feed unreadable.
TEST(ReadFeedEntitiesTest, AnExternalEntityIsNeitherFetchedNorExpanded) {
  const std::string body = rssWith("<!DOCTYPE rss [<!ENTITY secret SYSTEM \"file:///etc/passwd\">]>", "a &secret; b");
  const std::optional<ParsedFeed> feed = feeds::ReadFeed(body, kFeedUrl);
  ASSERT_TRUE(feed);
  ASSERT_EQ(feed->posts.size(), 1u);
  EXPECT_EQ(feed->posts[0].title, "a &secret; b");
}

TEST(ReadFeedEntitiesTest, NestedEntitiesAreNotExpanded) {
  std::string doctype = "<!DOCTYPE rss [<!ENTITY e0 \"lol\">";
  for (int i = 1; i <= 9; ++i) {
    doctype += "<!ENTITY e" + std::to_string(i) + " \"";
    // Each entity is ten references to the one before: e1 stands for 10 "lol"s, e2 for 100 and e9
    // for 10^9, about 3 GB of text from a document of less than 1 KB.
    for (int j = 0; j < 10; ++j) doctype += "&e" + std::to_string(i - 1) + ";";
    doctype += "\">";
  }
  doctype += "]>";
  const std::optional<ParsedFeed> feed = feeds::ReadFeed(rssWith(doctype, "&e9;"), kFeedUrl);
  // Refused as a document, or read with the reference as written: never a billion "lol"s.
  if (feed) {
    ASSERT_EQ(feed->posts.size(), 1u);
    EXPECT_EQ(feed->posts[0].title, "&e9;");
  }
}

TEST(ReadFeedSummaryTest, ASummaryHoldsAtMost300CharactersCutBetweenThem) {
  std::string text;
  // "é" is two bytes in UTF-8, so this is 800 bytes. The expected 300 characters take 600, and a
  // cut counted in bytes would keep only 150 of them.
  for (int i = 0; i < 400; ++i) text += "é";
  const std::string body =
      R"({"version":"https://jsonfeed.org/version/1.1","items":[{"id":"1","url":"https://f.example/","summary":")" +
      text + "\"}]}";
  const std::optional<ParsedFeed> feed = feeds::ReadFeed(body, kFeedUrl);
  ASSERT_TRUE(feed);
  ASSERT_EQ(feed->posts.size(), 1u);
  std::string expected;
  for (int i = 0; i < 300; ++i) expected += "é";
  EXPECT_EQ(feed->posts[0].summary, expected);
}

TEST(ReadFeedSummaryTest, ACutLeavesNoBlankAtTheEnd) {
  // The blank after the 299 letters is character 300, so the cut falls right behind it. It has to
  // be trimmed after cutting, which leaves 299.
  const std::string body = "<rss><channel><item><link>https://f.example/</link><description>" + std::string(299, 'a') +
                           " and more</description></item></channel></rss>";
  const std::optional<ParsedFeed> feed = feeds::ReadFeed(body, kFeedUrl);
  ASSERT_TRUE(feed);
  ASSERT_EQ(feed->posts.size(), 1u);
  EXPECT_EQ(feed->posts[0].summary, std::string(299, 'a'));
}

}  // namespace
