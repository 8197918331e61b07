/*
 * Runs Check against a local PeerServer, whose request path selects the answer: a page of a given
 * type and body, a status, redirects, a large body or one that is held back. Checked turns the
 * callback of Check into a blocking call and returns the record to compare. The peers listen on
 * loopback addresses, which the address rule refuses by default, so tests that need a connection
 * use Rule(true). Rule(false) is for the test that expects none.
 */
#include "linkcheck/check.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>

#include "peer.hpp"

namespace linkcheck {
namespace {

using namespace std::chrono_literals;
using outbound::test::PeerServer;

constexpr std::string_view kBacklink = "<html><body><a href=\"https://www.blog.example/\">me</a></body></html>";
constexpr std::string_view kNoBacklink = "<html><body><a href=\"/blog.example\">me</a></body></html>";

// Percent-encodes each byte that isn't a letter or digit, so that & or = in a page body can't
// split the query: text/html becomes text%2Fhtml.
std::string Encoded(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // The byte must be unsigned: isalnum requires a non-negative value, and c >> 4 has to stay
  // within the 16 digits of kHex.
  for (const unsigned char c : text) {
    if (std::isalnum(c)) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string PagePath(std::string_view type, std::string_view body = "") {
  return "/page?type=" + Encoded(type) + "&body=" + Encoded(body);
}

outbound::FetcherOptions Rule(bool allowAll) {
  outbound::FetcherOptions options;
  options.addressRule.allowAll = allowAll;
  return options;
}

CheckOptions Options() {
  CheckOptions options;
  options.userAgent = "Brindlet-LinkCheck/1";
  options.siteHost = "blog.example";
  return options;
}

// Waits for the one result and returns it. With no result after 60 seconds the test is marked as
// failed and gets an empty record, instead of hanging.
CheckRecord Checked(outbound::Fetcher& fetcher, CheckTarget target, const CheckOptions& options = Options()) {
  // Shared with the callback, because a result that arrives after the wait has given up must still
  // find a live promise.
  auto done = std::make_shared<std::promise<CheckRecord>>();
  std::future<CheckRecord> result = done->get_future();
  Check(fetcher, options, std::move(target), [done](CheckRecord r) { done->set_value(std::move(r)); });
  if (result.wait_for(60s) != std::future_status::ready) {
    ADD_FAILURE() << "no result";
    return {};
  }
  return result.get();
}

TEST(CheckTest, RecordsThePageAndWhetherItLinksBack) {
  PeerServer peer("127.0.0.2");
  outbound::Fetcher fetcher(Rule(true));
  struct Case {
    std::string path;
    std::string outcome;
    long status;
    std::optional<bool> backlink;
  };
  // The backlink is looked for in HTML pages alone; for other types and failed pages it stays
  // empty, which is different from false. Five redirects are followed, while the sixth ends the
  // check with the status of the last redirect, 302.
  const Case cases[] = {
      {PagePath("text/html; charset=utf-8", kBacklink), "ok", 200, true},
      {PagePath("application/xhtml+xml", kNoBacklink), "ok", 200, false},
      {PagePath("text/plain", kBacklink), "ok", 200, std::nullopt},
      {"/big/2000000", "ok", 200, std::nullopt},
      {"/status/404", "http_status", 404, std::nullopt},
      {"/status/500", "http_status", 500, std::nullopt},
      {"/redirect/5", "ok", 200, std::nullopt},
      {"/redirect/6", "too_many_redirects", 302, std::nullopt},
  };
  for (const Case& c : cases) {
    const CheckRecord record = Checked(fetcher, {peer.Url(c.path), ""});
    EXPECT_EQ(record.outcome, c.outcome) << c.path;
    EXPECT_EQ(record.httpStatus, c.status) << c.path;
    EXPECT_EQ(record.backlink, c.backlink) << c.path;
    EXPECT_FALSE(record.image) << c.path;
  }
  // With no site host there is nothing to look for, so even a page with the link gives no answer
  // rather than false.
  CheckOptions noSite = Options();
  noSite.siteHost.clear();
  EXPECT_EQ(Checked(fetcher, {peer.Url(PagePath("text/html", kBacklink)), ""}, noSite).backlink, std::nullopt);
}

TEST(CheckTest, ChecksTheImageAfterThePage) {
  PeerServer peer("127.0.0.2");
  outbound::Fetcher fetcher(Rule(true));
  const std::string page = peer.Url(PagePath("text/html", kBacklink));
  EXPECT_EQ(Checked(fetcher, {page, peer.Url(PagePath("image/png", "png"))}).image, "ok");
  EXPECT_EQ(Checked(fetcher, {page, peer.Url(PagePath("text/html", "<p>"))}).image, "not_image");
  EXPECT_EQ(Checked(fetcher, {page, peer.Url("/status/404")}).image, "http_status");
  EXPECT_EQ(Checked(fetcher, {page, peer.Url("/big/2000000?type=image/png")}).image, "ok");  // cut at the cap
  // A failed page does not cancel the image check; the two outcomes are independent.
  const CheckRecord failed = Checked(fetcher, {peer.Url("/status/500"), peer.Url(PagePath("image/png", "png"))});
  EXPECT_EQ(failed.outcome, "http_status");
  EXPECT_EQ(failed.image, "ok");
}

// The page never answers within the two seconds. With a timeout of its own the image is still
// fetched; with a shared one the page has used up everything and the image times out as well.
TEST(CheckTest, AnImageSharingTheTimeoutGetsOnlyWhatThePageLeft) {
  PeerServer peer("127.0.0.2");
  outbound::Fetcher fetcher(Rule(true));
  CheckOptions options = Options();
  options.totalTimeout = 2s;  // room for the image on a loaded machine
  const CheckTarget slowPage{peer.Url("/park"), peer.Url(PagePath("image/png", "png"))};
  EXPECT_EQ(Checked(fetcher, slowPage, options).image, "ok");
  options.imageSharesTimeout = true;
  const CheckRecord shared = Checked(fetcher, slowPage, options);
  EXPECT_EQ(shared.outcome, "timeout");
  EXPECT_EQ(shared.image, "timeout");
  // Comes after both checks, since the page must stay unanswered while they run.
  peer.Release();
}

TEST(CheckTest, ALinkWithoutASchemeFallsBackToHttp) {
  PeerServer peer("127.0.0.3");
  outbound::Fetcher fetcher(Rule(true));
  const std::string url = peer.Url(PagePath("text/html", kBacklink));
  // Cuts off the scheme and its separator, so the link starts at the host.
  const CheckRecord record = Checked(fetcher, {url.substr(url.find("://") + 3), ""});
  EXPECT_EQ(record.outcome, "ok");
  EXPECT_EQ(record.finalUrl.substr(0, 7), "http://");
  EXPECT_EQ(record.backlink, true);
}

TEST(CheckTest, ARefusedAddressMakesNoConnection) {
  PeerServer peer("127.0.0.2");
  outbound::Fetcher fetcher(Rule(false));
  const std::string url = peer.Url(PagePath("text/html", kBacklink));
  const CheckRecord record = Checked(fetcher, {url, peer.Url(PagePath("image/png", "png"))});
  EXPECT_EQ(record.outcome, "refused_address");
  EXPECT_EQ(record.image, "refused_address");
  EXPECT_EQ(Checked(fetcher, {url.substr(url.find("://") + 3), ""}).outcome, "refused_address");
  // Read last, so that the count covers the page, the image and the link without a scheme.
  EXPECT_EQ(peer.Connections(), 0);
}

// Needs no peer: a link that is empty or has a scheme other than HTTP is turned down as a URL.
TEST(CheckTest, AnEmptyLinkIsABadUrl) {
  outbound::Fetcher fetcher(Rule(true));
  EXPECT_EQ(Checked(fetcher, {"", ""}).outcome, "bad_url");
  EXPECT_EQ(Checked(fetcher, {"ftp://friend.example/", ""}).outcome, "bad_url");
}

}  // namespace
}  // namespace linkcheck
