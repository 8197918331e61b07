/*
 * Fixes the exact text of access log lines, and of the request head and broken-connection checks
 * that go with recovery. Latency, quoting and colours are tested alone and as parts of whole
 * lines. Those lines are built from SampleEntry, whose fields the tests change as needed.
 * FormatAccessLine returns one line and AppendAccessLine adds one to a buffer, and a test holds
 * both to the same bytes.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <system_error>

#include "web/access_log.hpp"
#include "web/recovery.hpp"

namespace web {
namespace {

using std::chrono::nanoseconds;

// The unit follows the size: ns below 1µs, then µs, ms and s, with trailing zeros dropped, so
// 12'500 gives 12.5µs. From one minute on the fraction is cut, not rounded: 90.7 s gives 1m30s,
// and 3723.5 s gives 1h2m3s.
TEST(AccessLogTest, FormatsLatencyLikeADuration) {
  const std::pair<std::int64_t, const char*> cases[] = {
      {0, "0s"},
      {1, "1ns"},
      {850, "850ns"},
      {1'000, "1µs"},
      {12'500, "12.5µs"},
      {999'999, "999.999µs"},
      {1'000'000, "1ms"},
      {1'234'567, "1.234567ms"},
      {1'005'000, "1.005ms"},  // the fraction's leading zeros kept
      {1'500'000'000, "1.5s"},
      {59'123'456'789, "59.123456789s"},
      {60'000'000'000, "1m0s"},
      {90'700'000'000, "1m30s"},  // cut to whole seconds from one minute on
      {3'600'000'000'000, "1h0m0s"},
      {3'723'500'000'000, "1h2m3s"},
  };
  for (const auto& [ns, want] : cases) EXPECT_EQ(FormatLatency(nanoseconds(ns)), want) << ns;
}

TEST(AccessLogTest, QuotesPaths) {
  // The row of control bytes states its length of 4, because its leading zero byte would otherwise
  // end the string at once.
  const std::pair<std::string, std::string> cases[] = {
      {"/api/tag/list", R"("/api/tag/list")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"\a\b\f\n\r\t\v", R"("\a\b\f\n\r\t\v")"},
      {std::string("\x00\x01\x1f\x7f", 4), R"("\x00\x01\x1f\x7f")"},
      {"/h\xc3\xa9llo/\xe4\xb8\xad", "\"/h\xc3\xa9llo/\xe4\xb8\xad\""},  // printable Unicode kept
      {"\xf0\x9f\x98\x80", "\"\xf0\x9f\x98\x80\""},
      {"\xff", R"("\xff")"},
      {"a\xc3", R"("a\xc3")"},                // truncated sequence
      {"\xc0\xaf", R"("\xc0\xaf")"},          // overlong
      {"\xed\xa0\x80", R"("\xed\xa0\x80")"},  // surrogate
      {"\xc2\xa0\xc2\x85", R"("\u00a0\u0085")"},
      {"\xef\xbb\xbf", R"("\ufeff")"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(QuoteText(in), want) << in;
}

// The entry is handed the pointer itself, so the vector must outlive it. A null pointer and an
// empty vector both give a line without error lines.
AccessEntry SampleEntry(const std::vector<std::string>* errors) {
  AccessEntry entry;
  entry.finished = core::DateTime{2020, 7, 15, 21, 3, 7, 0};
  entry.status = 200;
  entry.latency = nanoseconds(12'500);
  entry.clientIP = "127.0.0.1";
  entry.method = "POST";
  entry.path = "/api/tag/list";
  entry.rawQuery = "a=1";
  entry.errors = errors;
  return entry;
}

TEST(AccessLogTest, LineWithoutColour) {
  const std::vector<std::string> none;
  EXPECT_EQ(FormatAccessLine(SampleEntry(&none), false),
            "[BRINDLET] 2020/07/15 - 21:03:07 | 200 |        12.5µs |       127.0.0.1 | POST     "
            "\"/api/tag/list?a=1\"\n");

  // Without a query no question mark is written, and a missing client address still fills its 15
  // columns, so the method stays aligned.
  AccessEntry bare = SampleEntry(nullptr);
  bare.status = 404;
  bare.rawQuery = "";
  bare.clientIP = "";
  bare.method = "OPTIONS";
  bare.path = "/x\"y";
  EXPECT_EQ(FormatAccessLine(bare, false),
            "[BRINDLET] 2020/07/15 - 21:03:07 | 404 |        12.5µs |                 | OPTIONS  \"/x\\\"y\"\n");
}

// The colour covers the padding around status and method and is reset before the next field.
// Errors follow on lines of their own, numbered from 01.
TEST(AccessLogTest, LineWithColourAndErrors) {
  const std::vector<std::string> errors{"write: broken pipe", "second"};
  EXPECT_EQ(FormatAccessLine(SampleEntry(&errors), true),
            "[BRINDLET] 2020/07/15 - 21:03:07 |\x1b[97;42m 200 \x1b[0m|        12.5µs |       127.0.0.1 |"
            "\x1b[97;46m POST    \x1b[0m \"/api/tag/list?a=1\"\n"
            "Error #01: write: broken pipe\n"
            "Error #02: second\n");
}

// Each part has its own limit, so a long path does not push out the query. The path has 5000
// bytes, of which the slash and 2047 p's are kept, leaving 2952; the query has 3000, leaving 952.
TEST(AccessLogTest, PathAndQueryAreCutAt2048BytesEach) {
  AccessEntry entry = SampleEntry(nullptr);
  const std::string path = "/" + std::string(4999, 'p');
  const std::string query(3000, 'q');
  entry.path = path;
  entry.rawQuery = query;
  const std::string line = FormatAccessLine(entry, false);
  EXPECT_NE(
      line.find("\"/" + std::string(2047, 'p') + "…(+2952 bytes)?" + std::string(2048, 'q') + "…(+952 bytes)\"\n"),
      std::string::npos)
      << line.size();
}

// Lines are written one after another into a buffer kept from line to line:
// each lands after what is there, padded and quoted as if alone.
TEST(AccessLogTest, LinesAppendedToAKeptBufferAreTheLinesAlone) {
  const std::vector<std::string> errors{"e"};
  AccessEntry slow = SampleEntry(&errors);
  slow.latency = nanoseconds(61'500'000'000);
  slow.path = "/é\x01";
  AccessEntry cut = SampleEntry(nullptr);
  const std::string longPath = "/" + std::string(3000, 'p');
  cut.path = longPath;
  std::string kept = "earlier\n";
  std::string want = kept;
  // The short entry comes again after the cut one, and colour changes on each step, so anything
  // carried over from an earlier line would show up.
  for (const AccessEntry* entry : {&slow, &cut, &slow}) {
    for (const bool colour : {false, true}) {
      AppendAccessLine(kept, *entry, colour);
      want += FormatAccessLine(*entry, colour);
    }
  }
  EXPECT_EQ(kept, want);
  // Padding counts characters, not bytes: 1m1s gets 9 spaces and 12.5µs gets 7, both making 13,
  // although µ takes two bytes.
  EXPECT_NE(want.find("|          1m1s |"), std::string::npos);
  EXPECT_NE(want.find("\"/é\\x01?a=1\"\n"), std::string::npos);
}

// Status 101 shares the colour of 500. Method names are matched by exact case, so "get" receives
// just the reset sequence.
TEST(AccessLogTest, Colours) {
  const std::pair<int, const char*> statuses[] = {
      {200, "\x1b[97;42m"}, {299, "\x1b[97;42m"}, {301, "\x1b[90;47m"},
      {404, "\x1b[90;43m"}, {500, "\x1b[97;41m"}, {101, "\x1b[97;41m"},
  };
  for (const auto& [status, want] : statuses) EXPECT_EQ(StatusColour(status), want) << status;
  const std::pair<const char*, const char*> methods[] = {
      {"GET", "\x1b[97;44m"},   {"POST", "\x1b[97;46m"}, {"PUT", "\x1b[90;43m"},     {"DELETE", "\x1b[97;41m"},
      {"PATCH", "\x1b[97;42m"}, {"HEAD", "\x1b[97;45m"}, {"OPTIONS", "\x1b[90;47m"}, {"get", "\x1b[0m"},
  };
  for (const auto& [method, want] : methods) EXPECT_EQ(MethodColour(method), want) << method;
}

// The header is sent in lower case, so hiding its value must not depend on case; the name stays
// and the value becomes a star. The body is left out of the head. Error texts are matched without
// regard to case as well.
TEST(RecoveryTest, HeadHidesTheCredentialAndSpotsBrokenConnections) {
  Request request{"POST", "/api/tag/add?x=1", {{"Host", "a"}, {"authorization", "Bearer secret"}}, "{}", ""};
  EXPECT_EQ(RequestHead(request), "POST /api/tag/add?x=1 HTTP/1.1\r\nHost: a\r\nauthorization: *\r\n\r\n");
  EXPECT_TRUE(IsBrokenConnection("write: Broken Pipe"));
  EXPECT_TRUE(IsBrokenConnection("read: connection reset by peer"));
  EXPECT_FALSE(IsBrokenConnection("connection refused"));
  // A system error is told by its code, whatever its text.
  EXPECT_TRUE(IsBrokenConnection(std::error_code(EPIPE, std::system_category())));
  EXPECT_TRUE(IsBrokenConnection(std::error_code(ECONNRESET, std::system_category())));
  // The same error in the generic category instead of the system one; it must be recognised too,
  // so comparing with a system code alone would not do.
  EXPECT_TRUE(IsBrokenConnection(std::make_error_code(std::errc::broken_pipe)));
  EXPECT_FALSE(IsBrokenConnection(std::error_code(ECONNREFUSED, std::system_category())));
  EXPECT_FALSE(IsBrokenConnection(std::error_code(EIO, std::system_category())));
}

// The request line takes 18 bytes and "X-Big: " 7, which makes the 25. With 20000 b's and two line
// ends of 2 bytes each the head has 20029 bytes, so 11837 are cut. The note about them comes on
// top of the 8192.
TEST(RecoveryTest, HeadIsCutAt8KiB) {
  Request request{"POST", "/x", {{"X-Big", std::string(20000, 'b')}}, "", ""};
  const std::string head = RequestHead(request);
  EXPECT_EQ(head.substr(0, 8192), "POST /x HTTP/1.1\r\nX-Big: " + std::string(8192 - 25, 'b'));
  EXPECT_EQ(head.substr(8192), "…(+" + std::to_string(25 + 20000 + 4 - 8192) + " bytes)");
}

}  // namespace
}  // namespace web
