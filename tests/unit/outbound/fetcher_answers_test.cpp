// What the fetcher tells of an answer beyond its status and body: the
// redirects it followed, the validators and Retry-After, conditional
// requests, and encoded bodies with the cap counted on decoded bytes.

#include <curl/curl.h>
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

bool Contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

// A header's value in /echo's JSON (simple values only); empty when not sent.
std::string Echoed(const std::string& echo, const std::string& name) {
  // The key is spelled as the JSON prints it, quotes, colon and one space included, so
  // "accept-encoding" becomes "accept-encoding": " and the value starts right after it. The value
  // ends at the next quote, so one holding an escaped quote would be cut short; the If-None-Match
  // check searches the whole body instead.
  const std::string key = "\"" + name + "\": \"";
  const std::size_t start = echo.find(key);
  if (start == std::string::npos) return {};
  const std::size_t from = start + key.size();
  return echo.substr(from, echo.find('"', from) - from);
}

// Each case names the status codes to pass through, and the path loses its first code at each hop
// until /hops/ answers with "arrived". The expected from and to URLs are rebuilt from the list
// itself, so a redirect reported out of order or with the wrong endpoint fails.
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
    // This has to stop the test on a mismatch, because the loop below indexes result.redirects by
    // the expected hop count.
    ASSERT_EQ(result.redirects.size(), c.hops.size()) << c.codes;
    // For "301,308,307" this goes to "308,307", then "307", then "". The last hop therefore points
    // at /hops/, the same URL the result gives as finalUrl.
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
  // With a limit of one the 301 is followed and the 302 exceeds it, so the list holds only the 301
  // although the peer sent both.
  limited.maxRedirects = 1;
  const FetchResult over = Fetch(fetcher, limited);
  EXPECT_EQ(over.outcome, Outcome::kTooManyRedirects);
  ASSERT_EQ(over.redirects.size(), 1u);
  EXPECT_EQ(over.redirects[0].httpStatus, 301);
}

TEST(FetcherAnswersTest, SendsValidatorsAndTellsNotModified) {
  PeerServer peer("127.0.0.2");
  Fetcher fetcher(AllowingLoopback());
  // The quotes belong to the entity tag, so they are part of the value sent and of the one
  // expected back.
  const std::string etag = "\"v1\"";
  const std::string lastModified = "Mon, 04 Jan 2027 05:00:00 GMT";
  struct Case {
    std::string ifNoneMatch;
    std::string ifModifiedSince;
    Outcome outcome;
    long status;
    std::string body;
  };
  // A match on either validator alone gives 304 with an empty body, while an older pair gives the
  // full 200.
  const Case cases[] = {
      {"", "", Outcome::kOk, 200, "fresh"},
      {etag, "", Outcome::kNotModified, 304, ""},
      {"", lastModified, Outcome::kNotModified, 304, ""},
      {"\"v0\"", "Sun, 03 Jan 2027 05:00:00 GMT", Outcome::kOk, 200, "fresh"},
      // A validator that would add a header line of its own is not sent.
      {etag + "\r\nX-Injected: 1", "", Outcome::kOk, 200, "fresh"},
  };
  for (const Case& c : cases) {
    FetchRequest request = Get(peer.Url("/validated"));
    request.ifNoneMatch = c.ifNoneMatch;
    request.ifModifiedSince = c.ifModifiedSince;
    const FetchResult result = Fetch(fetcher, request);
    EXPECT_EQ(result.outcome, c.outcome) << c.ifNoneMatch << c.ifModifiedSince << ": " << result.detail;
    EXPECT_EQ(result.httpStatus, c.status) << c.ifNoneMatch << c.ifModifiedSince;
    EXPECT_EQ(result.body, c.body) << c.ifNoneMatch << c.ifModifiedSince;
    // The answer's own validators are expected on the 304 as well as on the 200, so a caller can
    // store them again whichever came.
    EXPECT_EQ(result.headers.etag, etag) << c.ifNoneMatch << c.ifModifiedSince;
    EXPECT_EQ(result.headers.lastModified, lastModified) << c.ifNoneMatch << c.ifModifiedSince;
  }

  // The outcomes above show only how the peer reacted; /echo shows the request headers themselves.
  FetchRequest echoed = Get(peer.Url("/echo"));
  echoed.ifNoneMatch = etag;
  echoed.ifModifiedSince = lastModified;
  const std::string seen = Fetch(fetcher, echoed).body;
  // The echo is JSON, so the tag's own quotes appear with backslashes in the text searched.
  EXPECT_TRUE(Contains(seen, R"("if-none-match": "\"v1\"")")) << seen;
  EXPECT_TRUE(Contains(seen, R"("if-modified-since": "Mon, 04 Jan 2027 05:00:00 GMT")")) << seen;
  echoed.ifNoneMatch = etag + "\r\nX-Injected: 1";
  // With the date cleared the malformed tag is the only validator left. Its header must be missing
  // altogether, not sent with the part after the line break trimmed off.
  echoed.ifModifiedSince.clear();
  const std::string unsent = Fetch(fetcher, echoed).body;
  EXPECT_FALSE(Contains(unsent, "if-none-match")) << unsent;
  EXPECT_FALSE(Contains(unsent, "x-injected")) << unsent;
}

TEST(FetcherAnswersTest, KeepsRetryAfterAsSentAndAsADelay) {
  PeerServer peer("127.0.0.2");
  Fetcher fetcher(AllowingLoopback());
  const FetchResult seconds = Fetch(fetcher, Get(peer.Url("/retry?after=120")));
  EXPECT_EQ(seconds.outcome, Outcome::kHttpStatus);
  EXPECT_EQ(seconds.httpStatus, 503);
  EXPECT_EQ(seconds.headers.retryAfter, "120");
  EXPECT_EQ(seconds.headers.retryAfterSeconds, 120);

  // The date form is turned into a delay against the clock, so the test builds its date from the
  // current time, in GMT as HTTP dates are.
  const std::time_t inAnHour = std::time(nullptr) + 3600;
  char date[64];
  std::strftime(date, sizeof date, "%a, %d %b %Y %H:%M:%S GMT", std::gmtime(&inAnHour));
  std::string query;
  // A raw space is not valid in a URL, so spaces are percent-encoded for the query; the header is
  // still expected back with plain spaces.
  for (const char c : std::string(date)) query += c == ' ' ? std::string("%20") : std::string(1, c);
  const FetchResult dated = Fetch(fetcher, Get(peer.Url("/retry?after=" + query)));
  EXPECT_EQ(dated.headers.retryAfter, date);
  // Time only passes between building the date and reading the answer, so the delay can't exceed
  // 3600; the lower bound leaves 100 seconds for a slow run.
  EXPECT_GE(dated.headers.retryAfterSeconds, 3500);
  EXPECT_LE(dated.headers.retryAfterSeconds, 3600);

  const FetchResult none = Fetch(fetcher, Get(peer.Url("/status/503")));
  EXPECT_EQ(none.headers.retryAfter, "");
  EXPECT_EQ(none.headers.retryAfterSeconds, 0);
}

// Brotli is an optional feature of libcurl, so the library in use is asked at run time. Both the
// decoding cases and the expected Accept-Encoding depend on the answer.
bool CurlDecodesBrotli() { return (curl_version_info(CURLVERSION_NOW)->features & CURL_VERSION_BROTLI) != 0; }

TEST(FetcherAnswersTest, DecodesEncodedBodiesCountingTheCapOnDecodedBytes) {
  PeerServer peer("127.0.0.2");
  Fetcher fetcher(AllowingLoopback());
  const std::size_t mebibyte = std::size_t{1} << 20;
  struct Case {
    std::string encoding;
    std::size_t size;
    std::size_t cap;
    Outcome outcome;
  };
  // The 5000 and 5001 byte cases sit on either side of the cap: a body of exactly the cap is
  // whole, one byte more is too large. The 64 MiB cases would pass a cap counted on wire bytes,
  // which is what they guard against.
  std::vector<Case> cases = {
      {"gzip", 1000, mebibyte, Outcome::kOk},
      {"deflate", 1000, mebibyte, Outcome::kOk},
      {"gzip", 5000, 5000, Outcome::kOk},  // a few hundred bytes on the wire, exactly the cap decoded
      {"gzip", 5001, 5000, Outcome::kTooLarge},
      {"gzip", 64 * mebibyte, mebibyte, Outcome::kTooLarge},  // 64 KiB on the wire
  };
  if (CurlDecodesBrotli()) {
    cases.push_back({"br", 1000, mebibyte, Outcome::kOk});
    cases.push_back({"br", 64 * mebibyte, mebibyte, Outcome::kTooLarge});
  }
  for (const Case& c : cases) {
    const std::string path = "/encoded/" + c.encoding + "/" + std::to_string(c.size);
    FetchRequest request = Get(peer.Url(path));
    request.acceptEncoded = true;
    request.bodyCap = c.cap;
    const FetchResult result = Fetch(fetcher, request);
    EXPECT_EQ(result.outcome, c.outcome) << path << ": " << result.detail;
    EXPECT_EQ(result.httpStatus, 200) << path;
    // A body over the cap is cut, not dropped: 5001 bytes under a cap of 5000 leave the first 5000
    // decoded ones, with status 200 and bodyCut set.
    EXPECT_EQ(result.body, std::string(std::min(c.size, c.cap), 'x')) << path;
    EXPECT_EQ(result.bodyCut, c.size > c.cap) << path;
  }
}

TEST(FetcherAnswersTest, AsksForEncodedBodiesOnlyWhenTold) {
  PeerServer peer("127.0.0.2");
  Fetcher fetcher(AllowingLoopback());
  FetchRequest asking = Get(peer.Url("/echo"));
  asking.acceptEncoded = true;
  const std::string accepted = Echoed(Fetch(fetcher, asking).body, "accept-encoding");
  EXPECT_TRUE(Contains(accepted, "gzip")) << accepted;
  EXPECT_TRUE(Contains(accepted, "deflate")) << accepted;
  // Comparing the two booleans checks both directions: br is offered when libcurl can decode it
  // and left out when it can't.
  EXPECT_EQ(Contains(accepted, "br"), CurlDecodesBrotli()) << accepted;

  EXPECT_FALSE(Contains(Fetch(fetcher, Get(peer.Url("/echo"))).body, "accept-encoding"));
  // Not asked for, an encoded body is kept as it came.
  const FetchResult raw = Fetch(fetcher, Get(peer.Url("/encoded/gzip/1000")));
  EXPECT_EQ(raw.outcome, Outcome::kOk) << raw.detail;
  // These two bytes open a gzip stream, so finding them shows the body was not decoded; its size
  // below 1000 confirms it.
  EXPECT_EQ(raw.body.substr(0, 2), "\x1f\x8b");
  EXPECT_LT(raw.body.size(), 1000u);
}

}  // namespace
}  // namespace outbound
