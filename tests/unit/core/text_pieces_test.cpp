// The small text pieces shared across the layers: ASCII letter case,
// trimming by a caller's set of bytes, host:port splitting, the scheme of a
// link and zero-padded decimals.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "core/ascii_case.hpp"
#include "core/digits.hpp"
#include "core/host_port.hpp"
#include "core/trim.hpp"
#include "core/url_scheme.hpp"

namespace {

TEST(AsciiCaseTest, LowersAsciiLettersOnly) {
  struct Case {
    std::string in;
    const char* want;
  };
  const Case cases[] = {
      {"", ""},
      {"Broken PIPE", "broken pipe"},
      {"@[`{", "@[`{"},                  // the bytes around the letter ranges
      {"AZaz09", "azaz09"},              //
      {"\xC3\x84pfel", "\xC3\x84pfel"},  // UTF-8 "Ä" stays
      {"\xE2\x84\xAA", "\xE2\x84\xAA"},  // KELVIN SIGN stays
      {std::string("A\0B", 3), "a\0b"},  // NUL is a byte like any
  };
  for (const Case& c : cases) {
    EXPECT_EQ(core::AsciiLowered(c.in), std::string(c.want, c.in.size())) << c.in;
  }
}

TEST(AsciiCaseTest, EqualFoldIgnoresAsciiCaseAlone) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  };
  const Case cases[] = {
      {"", "", true},
      {"Content-Length", "content-length", true},
      {"BEARER ", "bearer ", true},
      {"HTTPS", "https", true},
      {"http", "https", false},  // a prefix is not equal
      {"https", "http", false},
      {"@", "`", false},  // 0x40 and 0x60 differ by the case bit only
      {"[", "{", false},
      {"\xC3\x84", "\xC3\xA4", false},  // "Ä" and "ä": not ASCII
      {"K", "\xE2\x84\xAA", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(core::EqualFold(c.a, c.b), c.equal) << '"' << c.a << "\" vs \"" << c.b << '"';
    EXPECT_EQ(core::EqualFold(c.b, c.a), c.equal) << '"' << c.b << "\" vs \"" << c.a << '"';
  }
}

TEST(TrimTest, StripsTheGivenSetAtBothEndsOnly) {
  struct Case {
    const char* text;
    const char* set;
    const char* want;
  };
  const Case cases[] = {
      {"", " \t", ""},
      {" \t ", " \t", ""},
      {"  a b\t", " \t", "a b"},          // inner blanks stay
      {"\r\na\r\n", " \t", "\r\na\r\n"},  // not in the set
      {"\r\na\r\n", " \t\r\n", "a"},
      {"\r\na\n", "\n", "\r\na"},  // one set, then another: as the settings lines
      {"xxaxx", "x", "a"},
      {"a", "", "a"},  // an empty set strips nothing
  };
  for (const Case& c : cases) {
    EXPECT_EQ(core::Trim(c.text, c.set), c.want) << '"' << c.text << "\" of \"" << c.set << '"';
  }
}

TEST(TrimTest, SetMayHoldNul) {
  const std::string_view set("\0 ", 2);
  EXPECT_EQ(core::Trim(std::string_view("\0 a\0", 4), set), "a");
}

TEST(HostPortTest, SplitsAtTheColonAfterTheHost) {
  struct Case {
    const char* text;
    bool splits;
    const char* host;
    const char* port;
    bool hasPort;
    bool bracketed;
  };
  const Case cases[] = {
      {"", true, "", "", false, false},
      {"example.com", true, "example.com", "", false, false},
      {"example.com:80", true, "example.com", "80", true, false},
      {"example.com:", true, "example.com", "", true, false},  // an empty port is written
      {":80", true, "", "80", true, false},
      {"127.0.0.1:3306", true, "127.0.0.1", "3306", true, false},
      {"::1", true, ":", "1", true, false},  // unbracketed: the last ":"
      {"a:b:c", true, "a:b", "c", true, false},
      {"[::1]", true, "::1", "", false, true},
      {"[::1]:8080", true, "::1", "8080", true, true},
      {"[::1]:", true, "::1", "", true, true},
      {"[]:1", true, "", "1", true, true},
      {"[fe80::1%eth0]:22", true, "fe80::1%eth0", "22", true, true},
      {"[::1]:80:90", true, "::1", "80:90", true, true},  // the first "]" ends the host
      {"[::1", false, "", "", false, false},              // unclosed
      {"[::1]80", false, "", "", false, false},           // no ":" after "]"
      {"[::1]x:80", false, "", "", false, false},
      {"a]:80", true, "a]", "80", true, false},  // "]" without "[" is no bracket
  };
  for (const Case& c : cases) {
    const std::optional<core::HostPortText> split = core::SplitHostPort(c.text);
    ASSERT_EQ(split.has_value(), c.splits) << c.text;
    if (!split) continue;
    EXPECT_EQ(split->host, c.host) << c.text;
    EXPECT_EQ(split->port, c.port) << c.text;
    EXPECT_EQ(split->hasPort, c.hasPort) << c.text;
    EXPECT_EQ(split->bracketed, c.bracketed) << c.text;
  }
}

TEST(HostPortTest, PortIsOneToFiveDigitsUpTo65535) {
  struct Case {
    const char* text;
    std::optional<std::uint16_t> want;
  };
  const Case cases[] = {
      {"0", 0}, {"80", 80},  {"00080", 80}, {"65535", 65535}, {"65536", {}}, {"000080", {}},
      {"", {}}, {"+80", {}}, {"-1", {}},    {"8 0", {}},      {"80x", {}},   {"99999", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(core::ParsePort(c.text), c.want) << c.text;
}

TEST(UrlSchemeTest, SchemeIsALetterThenSchemeCharactersBeforeColonSlashSlash) {
  struct Case {
    const char* link;
    bool scheme;
  };
  const Case cases[] = {
      {"https://example.com", true},
      {"HTTP://x", true},
      {"git+ssh://x", true},
      {"a-b.c://x", true},
      {"example.com", false},
      {"://x", false},
      {"1http://x", false},
      {"ht tp://x", false},
      {"mailto:x@example.com", false},
      {"example.com/a://b", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(core::StartsWithScheme(c.link), c.scheme) << c.link;
}

TEST(ZeroPaddedTest, PadsToTheWidthAndNeverCuts) {
  struct Case {
    std::uint64_t value;
    int width;
    const char* want;
  };
  const Case cases[] = {
      {0, 1, "0"},       {0, 3, "000"},       {7, 2, "07"},
      {2026, 4, "2026"}, {12345, 3, "12345"}, {std::numeric_limits<std::uint64_t>::max(), 20, "18446744073709551615"},
  };
  for (const Case& c : cases) {
    std::string out = "x";
    core::AppendZeroPadded(out, c.value, c.width);
    EXPECT_EQ(out, std::string("x") + c.want) << c.value << " " << c.width;
  }
}

}  // namespace
