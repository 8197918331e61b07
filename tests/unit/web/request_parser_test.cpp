/*
 * Feeds raw request bytes to the request parser and checks what it accepts, which error it refuses
 * with, and how much memory the headers and the body take. Most tests build their input with Post
 * and Fields and run it through Parse, which returns the error, whether the request was completed,
 * and the request itself. The body growth test also drives a parser directly, since it has to look
 * at the body between reads. The read buffer that a connection keeps between requests is checked
 * here too.
 */
#include "web/request_parser.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>

#include <boost/asio/buffer.hpp>
#include <boost/beast/http/error.hpp>

#include "web/read_buffer.hpp"

namespace web {
namespace {

namespace http = boost::beast::http;
using boost::system::error_code;

// The largest size there is, so the smaller of it and the bytes left is always all that is left.
constexpr std::size_t kWhole = std::string_view::npos;

// How a parse ended. An input that simply stops early has no error and is not done, so a test for
// success has to look at both.
struct Outcome {
  error_code ec;
  bool done = false;
  Request request;
};

// Feeds the head to a parser `step` bytes at a time, as a connection's reads
// would, and the rest at once, until the request is complete or refused.
// (Beast asserts, in builds with assertions, that a last chunk is not fed to
// it byte by byte.)
Outcome Parse(std::string_view bytes, const Limits& limits = Limits(), std::size_t step = kWhole) {
  // A fresh parser for each call, as it carries the state and the counts of one request.
  RequestParser parser(limits);
  // By default Beast's parser stops after the head; eager lets one call to put go on into the
  // body.
  parser.eager(true);
  // Bytes fed but not yet used. Beast parses from contiguous memory, so the start of an unfinished
  // line has to stay here and be joined by the next read.
  std::string pending;
  error_code ec;
  std::size_t at = 0;
  while (!parser.is_done()) {
    if (at == bytes.size()) break;
    // Small steps apply only until the head is complete; from then on the rest goes in at once.
    const std::size_t n = std::min(parser.is_header_done() ? kWhole : step, bytes.size() - at);
    pending.append(bytes.substr(at, n));
    at += n;
    while (!pending.empty() && !parser.is_done()) {
      const std::size_t used = parser.put(boost::asio::buffer(pending), ec);
      // Only what the parser used is dropped. Dropping more would lose the start of a line that is
      // still arriving.
      pending.erase(0, used);
      // Not a failure: the parser wants more bytes than it was given. The code is cleared so that
      // it is not returned as an error if the input ends here.
      if (ec == http::error::need_more) {
        ec = {};
        break;
      }
      // The first error ends the parse and nothing after it is fed, so the tables can tell which
      // of two faults is found first.
      if (ec) return {ec, false, std::move(parser.Get())};
      // With no error and nothing used, trying again with the same bytes would loop forever; go
      // and fetch more.
      if (used == 0) break;
    }
  }
  return {ec, parser.is_done(), std::move(parser.Get())};
}

// Each header line must bring its own CRLF; the blank line that ends the head is added here. No
// Content-Length is added, so a body needs a header that announces it.
std::string Post(std::string_view headers, std::string_view body = "") {
  return "POST /p HTTP/1.1\r\n" + std::string(headers) + "\r\n" + std::string(body);
}

// Makes the smallest fields that still have a value, 5 bytes each: a count of 2 gives "x:0" and
// "x:1", each with its CRLF. The names repeat, so duplicates count toward the cap like others.
std::string Fields(std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) out += "x:" + std::to_string(i % 10) + "\r\n";
  return out;
}

TEST(CompactHead, FieldsKeepOrderCaseAndDuplicates) {
  const Outcome r =
      Parse("GET /a?b HTTP/1.1\r\nHost: h\r\nX-One:  1 \r\nx-one: 2\r\nEmpty:\r\nAuthorization: t\r\n\r\n");
  ASSERT_FALSE(r.ec) << r.ec.message();
  ASSERT_TRUE(r.done);
  EXPECT_EQ(r.request.method, "GET");
  EXPECT_EQ(r.request.target, "/a?b");
  // Joined into one string, so a single comparison covers the order, the letter case, the
  // duplicates, the empty value and the blanks trimmed around "1".
  std::string seen;
  for (const auto& [name, value] : r.request.headers) seen += std::string(name) + "=" + std::string(value) + ";";
  EXPECT_EQ(seen, "Host=h;X-One=1;x-one=2;Empty=;Authorization=t;");
  // Lookup ignores case and gives the first of two equal names. A missing name gives an empty
  // value, just as an empty field does, so Find alone cannot tell the two apart.
  EXPECT_EQ(r.request.headers.Find("X-ONE"), "1");
  EXPECT_EQ(r.request.headers.Count("x-one"), 2u);
  EXPECT_EQ(r.request.headers.Find("Missing"), "");
}

// Names and values in one buffer plus 8 bytes a field: never above twice the
// head's bytes, with a constant for the field table's growth.
TEST(CompactHead, CostStaysWithinTwiceTheHeadBytes) {
  constexpr std::size_t kConstant = 16 * 1024;
  const std::string cases[] = {
      Post("Host: h\r\n" + Fields(999)),                                    // the most tiny fields allowed
      Post("Host: h\r\nX-Big: " + std::string(1024 * 1024, 'v') + "\r\n"),  // one large field
      Post("Host: h\r\n" + std::string(2000, 'n') + ": v\r\n"),             // a long name
  };
  for (const std::string& head : cases) {
    const Outcome r = Parse(head);
    ASSERT_FALSE(r.ec) << r.ec.message();
    // For the 999 tiny fields the head is 5,024 bytes, so the bound is 2 * 5,024 + 16,384 =
    // 26,432. For the field of a megabyte the constant hardly matters, and a second full copy of
    // the value would break the bound.
    EXPECT_LE(r.request.headers.AllocatedBytes(), 2 * head.size() + kConstant) << head.size();
  }
}

TEST(CompactHead, BuiltByHandKeepsTheSameAccessors) {
  Headers headers{{"Host", "a"}, {"X", "1"}};
  // Add appends and replaces nothing: "X" and "x" both stay, Find still gives the first, and the
  // new one is at index 2.
  headers.Add("x", "2");
  EXPECT_EQ(headers.Size(), 3u);
  EXPECT_EQ(headers.Find("x"), "1");
  EXPECT_EQ(headers.At(2).value, "2");
  EXPECT_EQ(FindHeader(headers, "HOST"), "a");
}

// Every rule of the parser, fed whole and one byte at a time.
TEST(RequestStrictness, Table) {
  // Limits low enough to reach with short inputs. Host counts as a field, so Host and two more are
  // at the cap of 3, and Host and three more pass it.
  Limits small;
  small.maxBody = 10;
  small.maxHeaders = 3;
  // One byte over the default limit. It is only announced, in Content-Length, and no such body is
  // sent: the head alone must be enough to refuse it.
  const std::string big = std::to_string(Limits().maxBody + 1);
  struct Case {
    const char* name;
    std::string bytes;
    Limits limits;
    // An empty code means the request must be accepted.
    error_code want;
  };
  const Case cases[] = {
      {"host present", Post("Host: a\r\n"), {}, {}},
      {"1.0 without host", "GET / HTTP/1.0\r\n\r\n", {}, {}},
      {"1.1 without host", Post(""), {}, RequestError::MissingHost},
      {"two hosts", Post("Host: a\r\nHost: a\r\n"), {}, RequestError::DuplicateHost},
      {"two hosts in 1.0", "GET / HTTP/1.0\r\nHost: a\r\nhost: b\r\n\r\n", {}, RequestError::DuplicateHost},
      {"empty host", Post("Host:\r\n"), {}, {}},
      {"folded value", Post("Host: a\r\nX: one\r\n two\r\n"), {}, RequestError::ObsoleteLineFolding},
      {"folded with a tab", Post("Host: a\r\nX: one\r\n\ttwo\r\n"), {}, RequestError::ObsoleteLineFolding},
      {"folded after an empty line", Post("X:\r\n two\r\nHost: a\r\n"), {}, RequestError::ObsoleteLineFolding},
      {"fields at the cap", Post("Host: a\r\n" + Fields(2)), small, {}},
      {"one field over the cap", Post("Host: a\r\n" + Fields(3)), small, RequestError::TooManyHeaders},
      {"default cap", Post("Host: a\r\n" + Fields(999)), {}, {}},
      {"default cap passed", Post("Host: a\r\n" + Fields(1000)), {}, RequestError::TooManyHeaders},
      {"chunked", Post("Host: a\r\nTransfer-Encoding: chunked\r\n", "2\r\n{}\r\n0\r\n\r\n"), {}, {}},
      {"gzip before chunked",
       Post("Host: a\r\nTransfer-Encoding: gzip, chunked\r\n", "0\r\n\r\n"),
       {},
       RequestError::UnsupportedTransferCoding},
      {"gzip field before chunked field",
       Post("Host: a\r\nTransfer-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n", "0\r\n\r\n"),
       {},
       RequestError::UnsupportedTransferCoding},
      {"coding with parameters before chunked",
       Post("Host: a\r\nTransfer-Encoding: x-mine;q=1 , chunked\r\n", "0\r\n\r\n"),
       {},
       RequestError::UnsupportedTransferCoding},
      {"chunked twice",
       Post("Host: a\r\nTransfer-Encoding: chunked, chunked\r\n"),
       {},
       http::error::bad_transfer_encoding},
      {"gzip last", Post("Host: a\r\nTransfer-Encoding: chunked, gzip\r\n"), {}, http::error::bad_transfer_encoding},
      {"gzip alone", Post("Host: a\r\nTransfer-Encoding: gzip\r\n"), {}, http::error::bad_transfer_encoding},
      {"empty coding", Post("Host: a\r\nTransfer-Encoding:\r\n"), {}, http::error::bad_transfer_encoding},
      {"length at the limit", Post("Host: a\r\nContent-Length: 10\r\n", "0123456789"), small, {}},
      {"length over the limit", Post("Host: a\r\nContent-Length: 11\r\n"), small, RequestError::BodyTooLarge},
      {"default body limit", Post("Host: a\r\nContent-Length: " + big + "\r\n"), {}, RequestError::BodyTooLarge},
      {"huge length with body bytes",
       Post("Host: a\r\nContent-Length: 18446744073709551615\r\n", "x"),
       {},
       RequestError::BodyTooLarge},
      {"chunks at the limit",
       Post("Host: a\r\nTransfer-Encoding: chunked\r\n", "5\r\n01234\r\n5\r\n56789\r\n0\r\n\r\n"),
       small,
       {}},
      {"chunks over the limit",
       Post("Host: a\r\nTransfer-Encoding: chunked\r\n", "5\r\n01234\r\n6\r\n56789a\r\n0\r\n\r\n"), small,
       RequestError::BodyTooLarge},
      {"extensions count against the body",
       Post("Host: a\r\nTransfer-Encoding: chunked\r\n", "5;ab=cd\r\n01234\r\n0\r\n\r\n"), small,
       RequestError::BodyTooLarge},
      {"trailers count against the body",
       Post("Host: a\r\nTransfer-Encoding: chunked\r\n", "5\r\n01234\r\n0\r\nX-T: 1\r\n\r\n"), small,
       RequestError::BodyTooLarge},
      {"folded trailer",
       Post("Host: a\r\nTransfer-Encoding: chunked\r\n", "0\r\nX-T: 1\r\n 2\r\n\r\n"),
       {},
       RequestError::ObsoleteLineFolding},
      // The order of the checks: as the bytes arrive.
      {"bad line before the cap", Post("Host: a\r\nBad Name: x\r\n" + Fields(3)), small, http::error::bad_field},
      {"cap before host", Post(Fields(4)), small, RequestError::TooManyHeaders},
      {"fold before host", Post("X: a\r\n b\r\n"), {}, RequestError::ObsoleteLineFolding},
      {"host before coding", Post("Transfer-Encoding: gzip, chunked\r\n"), {}, RequestError::MissingHost},
      {"host before body size", Post("Content-Length: " + big + "\r\n"), {}, RequestError::MissingHost},
      {"coding before body size",
       Post("Host: a\r\nTransfer-Encoding: gzip, chunked\r\n", "100\r\n" + std::string(256, 'x') + "\r\n"), small,
       RequestError::UnsupportedTransferCoding},
  };
  for (const Case& c : cases) {
    // The outcome must not depend on how the network splits the bytes. A folded line, for one,
    // shows only in the first byte of the next line, which may come with a later read.
    for (const std::size_t step : {kWhole, std::size_t{1}}) {
      const Outcome r = Parse(c.bytes, c.limits, step);
      EXPECT_EQ(r.ec, c.want) << c.name << " (step " << step << "): " << r.ec.message();
      // No error is not enough for an accepted row, as a request cut short has none either; it
      // must also be complete.
      if (!c.want) {
        EXPECT_TRUE(r.done) << c.name;
      }
    }
  }
}

// A field after the last chunk is parsed but not added to the headers, so a trailer cannot pass
// for a field of the head.
TEST(RequestStrictness, TrailersAreNotHeaders) {
  const Outcome r = Parse(Post("Host: a\r\nTransfer-Encoding: chunked\r\n", "2\r\n{}\r\n0\r\nX-T: 1\r\n\r\n"));
  ASSERT_FALSE(r.ec) << r.ec.message();
  EXPECT_EQ(r.request.body, "{}");
  EXPECT_EQ(r.request.headers.Find("X-T"), "");
}

TEST(RequestStrictness, ChunkExtensionsCountAgainstTheHeadLimit) {
  Limits limits;
  // The head is 57 bytes and fits. Each chunk size line, with its extension of 41 bytes, is 44 and
  // would fit alone too, so it is the sum that passes 64.
  limits.maxHead = 64;
  const std::string ext = ";" + std::string(40, 'e');
  const std::string body = "1" + ext + "\r\na\r\n1" + ext + "\r\nb\r\n0\r\n\r\n";
  EXPECT_EQ(Parse(Post("Host: a\r\nTransfer-Encoding: chunked\r\n", body), limits).ec, http::error::header_limit);
}

// A status of 0 means that this function has none for the code, as with Beast's own errors and
// with success.
TEST(RequestStrictness, StatusOfEachError) {
  const std::pair<error_code, int> cases[] = {
      {RequestError::TooManyHeaders, 431},
      {RequestError::MissingHost, 400},
      {RequestError::DuplicateHost, 400},
      {RequestError::ObsoleteLineFolding, 400},
      {RequestError::UnsupportedTransferCoding, 501},
      {RequestError::BodyTooLarge, 413},
      {http::error::bad_field, 0},
      {error_code(), 0},
  };
  for (const auto& [ec, status] : cases) EXPECT_EQ(StatusForRequestError(ec), status) << ec.message();
}

TEST(ReadBuffer, HoldsOneHeadAndShrinksAfterALargeRequest) {
  Limits limits;
  auto buffer = MakeReadBuffer(limits);
  // The buffer may grow to a whole head and no further, so its bound has to follow the limit
  // given.
  EXPECT_EQ(buffer.max_size(), limits.maxHead);
  // The bytes become readable only with commit, which takes the count that was really copied into
  // the prepared space.
  buffer.commit(
      boost::asio::buffer_copy(buffer.prepare(512 * 1024), boost::asio::buffer(std::string(512 * 1024, 'a'))));
  buffer.consume(512 * 1024 - 3);  // three bytes of the next request remain
  // Must give back the large storage but keep the unread bytes: a client may send its next request
  // without waiting for the answer, and dropping them would cut off its start.
  ReleaseReadBuffer(buffer);
  EXPECT_LE(buffer.capacity(), kIdleReadBuffer);
  EXPECT_EQ(buffer.size(), 3u);
}

}  // namespace
}  // namespace web

namespace web {
namespace {

// A body holds what has arrived, never much more, and never more than its
// announced length: a head may announce a large body and send little.
TEST(BodyMemory, GrowsWithWhatArrivesUpToTheAnnouncedLength) {
  // Must be the same number as in the Content-Length texts below.
  const std::size_t announced = 1000000;
  const Outcome partial = Parse(Post("Host: h\r\nContent-Length: 1000000\r\n", std::string(1000, 'x')));
  ASSERT_FALSE(partial.ec) << partial.ec.message();
  // No error and not done: 999,000 bytes are still to come.
  EXPECT_FALSE(partial.done);
  EXPECT_LT(partial.request.body.capacity(), 4096u) << "1,000 bytes arrived";

  // Arriving in pieces it doubles, then stops at the announced length.
  RequestParser parser;
  // The head and the body pieces go in through separate calls here, so that the body can be looked
  // at after each one.
  parser.eager(true);
  error_code ec;
  const std::string head = Post("Host: h\r\nContent-Length: 1000000\r\n");
  parser.put(boost::asio::buffer(head), ec);
  const std::string piece(10000, 'x');
  for (std::size_t sent = 0; sent < announced; sent += piece.size()) {
    // Each piece must be used up whole, as this loop keeps no leftover bytes to feed again.
    ASSERT_EQ(parser.put(boost::asio::buffer(piece), ec), piece.size());
    // While the body is incomplete the parser may ask for more, which is no failure. Each call
    // sets the code anew, so it needs no clearing.
    ASSERT_TRUE(!ec || ec == http::error::need_more) << ec.message();
    // At most twice what has arrived: after the first piece of 10,000 bytes the body may hold
    // 20,000, not the 1,000,000 announced.
    EXPECT_LE(parser.Get().body.capacity(), std::max<std::size_t>(2 * (sent + piece.size()), 64)) << sent;
  }
  ASSERT_TRUE(parser.is_done());
  // Exact, not just bounded: plain doubling could overshoot, say from 640,000 to 1,280,000, so the
  // last growth has to be cut to the announced length.
  EXPECT_EQ(parser.Get().body.capacity(), announced);
}

}  // namespace
}  // namespace web
