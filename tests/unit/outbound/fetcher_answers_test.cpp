// What the fetcher tells of an answer beyond its status and body: the
// redirects it followed and Retry-After.

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <string>
#include <vector>

#include "fetching.hpp"
#include "outbound/fetcher.hpp"
#include "peer.hpp"

namespace outbound {
namespace {

using test::AllowingLoopback;
using test::Fetch;
using test::Get;
using test::PeerServer;

TEST(FetcherAnswersTest, ReportsEachRedirectFollowedWithItsKind) {
  PeerServer peer("127.0.0.2");
  Fetcher fetcher(AllowingLoopback());
  constexpr auto kPermanent = RedirectKind::kPermanent;
  constexpr auto kTemporary = RedirectKind::kTemporary;
  struct Hop {
    long status;
    RedirectKind kind;
  };
  struct Case {
    std::string codes;
    std::vector<Hop> hops;
  };
  const Case cases[] = {
      {"301", {{301, kPermanent}}}, {"308", {{308, kPermanent}}},
      {"302", {{302, kTemporary}}}, {"303", {{303, kTemporary}}},
      {"307", {{307, kTemporary}}}, {"301,308,307", {{301, kPermanent}, {308, kPermanent}, {307, kTemporary}}},
  };
  for (const Case& c : cases) {
    const FetchResult result = Fetch(fetcher, Get(peer.Url("/hops/" + c.codes)));
    EXPECT_EQ(result.outcome, Outcome::kOk) << c.codes << ": " << result.detail;
    EXPECT_EQ(result.body, "arrived") << c.codes;
    EXPECT_EQ(result.finalUrl, peer.Url("/hops/")) << c.codes;
    ASSERT_EQ(result.redirects.size(), c.hops.size()) << c.codes;
    std::string left = c.codes;
    for (std::size_t i = 0; i < c.hops.size(); ++i) {
      const Redirect& redirect = result.redirects[i];
      const std::size_t comma = left.find(',');
      const std::string rest = comma == std::string::npos ? "" : left.substr(comma + 1);
      EXPECT_EQ(redirect.from, peer.Url("/hops/" + left)) << c.codes;
      EXPECT_EQ(redirect.to, peer.Url("/hops/" + rest)) << c.codes;
      EXPECT_EQ(redirect.httpStatus, c.hops[i].status) << c.codes;
      EXPECT_EQ(redirect.kind, c.hops[i].kind) << c.codes;
      left = rest;
    }
  }
  // Past the request's limit the last redirect is not followed, so not listed.
  FetchRequest limited = Get(peer.Url("/hops/301,302"));
  limited.maxRedirects = 1;
  const FetchResult over = Fetch(fetcher, limited);
  EXPECT_EQ(over.outcome, Outcome::kTooManyRedirects);
  ASSERT_EQ(over.redirects.size(), 1u);
  EXPECT_EQ(over.redirects[0].httpStatus, 301);
}

TEST(FetcherAnswersTest, KeepsRetryAfterAsSentAndAsADelay) {
  PeerServer peer("127.0.0.2");
  Fetcher fetcher(AllowingLoopback());
  const FetchResult seconds = Fetch(fetcher, Get(peer.Url("/retry?after=120")));
  EXPECT_EQ(seconds.outcome, Outcome::kHttpStatus);
  EXPECT_EQ(seconds.httpStatus, 503);
  EXPECT_EQ(seconds.headers.retryAfter, "120");
  EXPECT_EQ(seconds.headers.retryAfterSeconds, 120);

  const std::time_t inAnHour = std::time(nullptr) + 3600;
  char date[64];
  std::strftime(date, sizeof date, "%a, %d %b %Y %H:%M:%S GMT", std::gmtime(&inAnHour));
  std::string query;
  for (const char c : std::string(date)) query += c == ' ' ? std::string("%20") : std::string(1, c);
  const FetchResult dated = Fetch(fetcher, Get(peer.Url("/retry?after=" + query)));
  EXPECT_EQ(dated.headers.retryAfter, date);
  EXPECT_GE(dated.headers.retryAfterSeconds, 3500);
  EXPECT_LE(dated.headers.retryAfterSeconds, 3600);

  const FetchResult none = Fetch(fetcher, Get(peer.Url("/status/503")));
  EXPECT_EQ(none.headers.retryAfter, "");
  EXPECT_EQ(none.headers.retryAfterSeconds, 0);
}

}  // namespace
}  // namespace outbound
