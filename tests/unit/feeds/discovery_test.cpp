/*
 * Checks the two ways of finding feed addresses for a web page: reading the links it announces in
 * its markup, and listing usual paths on its host. Both work on strings alone, and the order of
 * the result is compared too.
 */
#include "feeds/discovery.hpp"

#include <gtest/gtest.h>

namespace {

using Urls = std::vector<std::string>;

TEST(AnnouncedFeedsTest, TakesTheAlternateLinksOfTheFeedTypesInTheirOrder) {
  // The type's parameters and the case of rel do not matter, and rel may hold several words. The
  // second /atom.xml is a duplicate, and the javascript: link is dropped. feed.json resolves under
  // /blog/, and the link in the body takes https from the page.
  const std::string page = R"page(<html><head>
<link rel="stylesheet" href="/s.css">
<link rel="alternate" type="text/html" href="/other">
<link rel="Alternate" type="application/atom+xml" href="/atom.xml">
<link rel="alternate home" type="application/rss+xml; charset=utf-8" href="https://feeds.example/rss">
<link rel="alternate" type="application/feed+json" href="feed.json">
<link rel="alternate" type="application/rss+xml" href="/atom.xml">
<link rel="alternate" type="application/rss+xml" href="javascript:alert(1)">
</head><body><link rel="alternate" type="application/rss+xml" href="//cdn.example/late.xml"></body></html>)page";
  EXPECT_EQ(feeds::AnnouncedFeeds(page, "https://friend.example/blog/"),
            (Urls{"https://friend.example/atom.xml", "https://feeds.example/rss",
                  "https://friend.example/blog/feed.json", "https://cdn.example/late.xml"}));
}

TEST(AnnouncedFeedsTest, APageWithoutThemAnnouncesNone) {
  EXPECT_EQ(feeds::AnnouncedFeeds("<html><body><a href=/feed.xml>feed</a></body></html>", "https://f.example/"),
            Urls{});
  EXPECT_EQ(feeds::AnnouncedFeeds("", "https://f.example/"), Urls{});
}

TEST(UsualFeedUrlsTest, AreOnTheHostOfThePage) {
  EXPECT_EQ(feeds::UsualFeedUrls("http://127.0.0.5:8080/blog/index.html"),
            (Urls{"http://127.0.0.5:8080/atom.xml", "http://127.0.0.5:8080/feed.xml", "http://127.0.0.5:8080/rss.xml",
                  "http://127.0.0.5:8080/index.xml", "http://127.0.0.5:8080/feed/"}));
}

}  // namespace
