// The bytes of an answer as they go on the wire: status line, the headers a
// handler set (framing headers are the writer's own), Content-Length, Date,
// Connection, and the body where the status and method allow one.
#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <string_view>

#include "web/response_head.hpp"

namespace web {
namespace {

// The Date header's value changes every second: the cases name it <date>.
std::string WithoutDate(std::string bytes) {
  // The leading line break ties the match to the start of a header line, so "Date: " inside a
  // value is left alone.
  static constexpr std::string_view kDate = "\r\nDate: ";
  const std::size_t start = bytes.find(kDate);
  // Bytes with no Date header come back unchanged and so fail the comparison with a text that
  // expects one.
  if (start == std::string::npos) return bytes;
  const std::size_t value = start + kDate.size();
  return bytes.replace(value, bytes.find("\r\n", value) - value, "<date>");
}

// One answer and the exact bytes it must give. `version` holds major and minor as two digits: 11
// stands for HTTP/1.1 and 10 for HTTP/1.0.
struct HeadCase {
  const char* name;
  Response response;
  unsigned version;
  bool keepAlive;
  bool head;  // the request was a HEAD
  std::string expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// HeadCase; a failing case then prints its name, not its raw bytes.
void PrintTo(const HeadCase& c, std::ostream* os) { *os << c.name; }

class ResponseHeadTest : public testing::TestWithParam<HeadCase> {};

TEST_P(ResponseHeadTest, WritesTheAnswer) {
  const HeadCase& c = GetParam();
  // Old text in `out` shows that the writer replaces the contents: were it to append, these bytes
  // would stand before the status line and fail the comparison.
  std::string out = "bytes of the previous answer";
  SerializeResponse(c.response, c.version, c.keepAlive, c.head, out);
  EXPECT_EQ(WithoutDate(out), c.expected);
}

Response Answer(int status, HeaderList headers = {}, std::string body = {}) {
  Response response;
  response.status = status;
  response.headers = std::move(headers);
  response.body = std::move(body);
  return response;
}

// The expected texts fix the order too: handler headers first, then Content-Length, Date and
// Connection. Framing names match in any letter case: "content-length" 99, "DATE" and "Connection"
// are dropped, X-First and X-Second keep their order, and the length becomes 3 for "abc". Each
// line break character turns into one space, so "/next\r\nSet-Cookie: a=b" stays a single Location
// value. The lambda turns `name` into the test's name, so names must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, ResponseHeadTest,
    testing::Values(
        HeadCase{"http11_kept_alive_says_nothing_of_the_connection",
                 Answer(200, {{"Content-Type", "application/json"}}, "{}"), 11, true, false,
                 "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\nDate: <date>\r\n\r\n{}"},
        HeadCase{"http11_closing_says_close", Answer(404, {}, "404 page not found"), 11, false, false,
                 "HTTP/1.1 404 Not Found\r\nContent-Length: 18\r\nDate: <date>\r\nConnection: close\r\n\r\n"
                 "404 page not found"},
        HeadCase{"http10_kept_alive_says_keep_alive", Answer(200, {}, "ok"), 10, true, false,
                 "HTTP/1.0 200 OK\r\nContent-Length: 2\r\nDate: <date>\r\nConnection: keep-alive\r\n\r\nok"},
        HeadCase{"http10_closing_says_close", Answer(200, {}, "ok"), 10, false, false,
                 "HTTP/1.0 200 OK\r\nContent-Length: 2\r\nDate: <date>\r\nConnection: close\r\n\r\nok"},
        HeadCase{"head_request_gets_the_length_but_no_body", Answer(200, {}, "hello"), 11, true, true,
                 "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nDate: <date>\r\n\r\n"},
        HeadCase{"empty_body_has_length_zero", Answer(200), 11, true, false,
                 "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nDate: <date>\r\n\r\n"},
        HeadCase{"no_content_has_neither_length_nor_body", Answer(204, {}, "dropped"), 11, true, false,
                 "HTTP/1.1 204 No Content\r\nDate: <date>\r\n\r\n"},
        HeadCase{"not_modified_has_neither_length_nor_body", Answer(304, {}, "dropped"), 11, true, false,
                 "HTTP/1.1 304 Not Modified\r\nDate: <date>\r\n\r\n"},
        HeadCase{"informational_has_neither_length_nor_body", Answer(101, {}, "dropped"), 11, true, false,
                 "HTTP/1.1 101 Switching Protocols\r\nDate: <date>\r\n\r\n"},
        HeadCase{"refusal_statuses_carry_their_reasons", Answer(431), 11, false, false,
                 "HTTP/1.1 431 Request Header Fields Too Large\r\nContent-Length: 0\r\nDate: <date>\r\nConnection: "
                 "close\r\n\r\n"},
        HeadCase{"unknown_status_is_named_by_its_code", Answer(299, {}, "x"), 11, true, false,
                 "HTTP/1.1 299 status code 299\r\nContent-Length: 1\r\nDate: <date>\r\n\r\nx"},
        HeadCase{"handler_framing_headers_give_way_to_the_writers",
                 Answer(200,
                        {{"content-length", "99"},
                         {"X-First", "1"},
                         {"DATE", "yesterday"},
                         {"Connection", "keep-alive"},
                         {"X-Second", "2"}},
                        "abc"),
                 11, false, false,
                 "HTTP/1.1 200 OK\r\nX-First: 1\r\nX-Second: 2\r\nContent-Length: 3\r\nDate: <date>\r\nConnection: "
                 "close\r\n\r\nabc"},
        HeadCase{"line_breaks_in_headers_become_spaces",
                 Answer(307, {{"Location", "/next\r\nSet-Cookie: a=b"}, {"X-Name\n", "v"}}), 11, true, false,
                 "HTTP/1.1 307 Temporary Redirect\r\nLocation: /next  Set-Cookie: a=b\r\nX-Name : v\r\n"
                 "Content-Length: 0\r\nDate: <date>\r\n\r\n"}),
    [](const testing::TestParamInfo<HeadCase>& info) { return std::string(info.param.name); });

// "Sun, 06 Nov 1994 08:49:37 GMT": `pattern` with 'D' for any digit.
bool ShapedAs(std::string_view text, std::string_view pattern) {
  if (text.size() != pattern.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // std::isdigit is undefined for negative values other than EOF, hence the cast where char is
    // signed. With the pattern " DD ", " 06 " passes and "  6 " fails at index 1.
    if (pattern[i] == 'D' ? !std::isdigit(static_cast<unsigned char>(text[i])) : text[i] != pattern[i]) return false;
  }
  return true;
}

TEST(SerializeHeadTest, DateIsTheCurrentTimeAsAnImfFixdate) {
  std::string out;
  SerializeHead(Answer(200), 11, true, out);
  static constexpr std::string_view kDate = "\r\nDate: ";
  const std::size_t start = out.find(kDate);
  // Fatal, because the offsets below are computed from `start` and mean nothing without a Date
  // header.
  ASSERT_NE(start, std::string::npos) << out;
  const std::string date =
      out.substr(start + kDate.size(), out.find("\r\n", start + kDate.size()) - start - kDate.size());
  const std::string_view days = "Mon,Tue,Wed,Thu,Fri,Sat,Sun,";
  const std::string_view months = "Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec ";
  // Fatal as well: the pieces below are cut at fixed offsets, and substr throws when one lies past
  // the end.
  ASSERT_EQ(date.size(), 29u) << date;
  // The comma belongs to the piece looked up, as in "Sun,"; the month likewise brings its trailing
  // space, as in "Nov ".
  EXPECT_NE(days.find(date.substr(0, 4)), std::string_view::npos) << date;
  EXPECT_NE(months.find(date.substr(8, 4)), std::string_view::npos) << date;
  // In the example date, offsets 4 to 7 hold " 06 ", 8 to 11 "Nov ", and 12 to 28 "1994 08:49:37
  // GMT", whose 17 characters complete the 29.
  EXPECT_TRUE(ShapedAs(date.substr(4, 4), " DD ")) << date;
  EXPECT_TRUE(ShapedAs(date.substr(12), "DDDD DD:DD:DD GMT")) << date;
}

// The length still counts the four bytes of "body" though none of them is written, which leaves
// the body to be sent separately.
TEST(SerializeHeadTest, EndsAtTheBlankLineWithoutTheBody) {
  std::string out;
  SerializeHead(Answer(200, {}, "body"), 11, true, out);
  EXPECT_EQ(WithoutDate(out), "HTTP/1.1 200 OK\r\nContent-Length: 4\r\nDate: <date>\r\n\r\n");
}

}  // namespace
}  // namespace web
