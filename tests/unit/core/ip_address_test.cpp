/*
 * Checks how IPv4 addresses written in IPv6 form are reduced to plain IPv4, how lists of addresses
 * and ranges are parsed, and which addresses such a set contains. The tables pair an input with
 * the expected result, and each failure prints the input. The matching test also relies on the
 * reduction, since a mapped address has to match an IPv4 range.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>

#include "core/address_set.hpp"
#include "core/ip_address.hpp"

namespace {

// A list that does not parse is reported as a failure together with its text, but the set is still
// returned and the test goes on.
core::AddressSet Set(std::string_view list) {
  core::AddressSet set;
  EXPECT_TRUE(core::AddressSet::Parse(list, set)) << list;
  return set;
}

core::IpAddress Ip(const char* text) { return boost::asio::ip::make_address(text); }

TEST(UnmappedTest, GivesMappedIpv4AddressesTheirIpv4Form) {
  struct Case {
    const char* in;
    const char* want;
  };
  const Case cases[] = {
      {"::ffff:192.0.2.1", "192.0.2.1"},
      {"::ffff:0.0.0.0", "0.0.0.0"},
      {"192.0.2.1", "192.0.2.1"},
      {"::1", "::1"},
      {"::192.0.2.1", "::192.0.2.1"},  // IPv4-compatible, not mapped
      {"2001:db8::ffff:c000:201", "2001:db8::ffff:c000:201"},
      {"fe80::1", "fe80::1"},
  };
  for (const Case& c : cases) {
    // Equal addresses are of one family too.
    EXPECT_EQ(core::Unmapped(boost::asio::ip::make_address(c.in)), boost::asio::ip::make_address(c.want)) << c.in;
  }
}

// Blank items between commas are skipped, so a list of nothing but commas is valid and empty. A
// prefix may be as long as the address, 32 or 128 bits, but no longer. Host names, ports and
// brackets are refused.
TEST(AddressSetTest, ParsesLists) {
  const std::pair<const char*, bool> cases[] = {
      {"", true},
      {" , ,", true},
      {"127.0.0.0/8,::1", true},
      {" 10.0.0.1 , fd00::/8 ", true},
      {"0.0.0.0/0", true},
      {"::/0", true},
      {"10.0.0.0/32,2001:db8::/128", true},
      {"10.0.0.0/33", false},
      {"2001:db8::/129", false},
      {"10.0.0.0/", false},
      {"10.0.0.0/x", false},
      {"10.0.0.0/-1", false},
      {"localhost", false},
      {"10.0.0.1:80", false},  // a port names no proxy
      {"[::1]", false},
      {"10.0.0.1 10.0.0.2", false},
  };
  for (const auto& [list, valid] : cases) {
    core::AddressSet set;
    std::string bad;
    EXPECT_EQ(core::AddressSet::Parse(list, set, &bad), valid) << list;
    if (!valid) {
      // Whoever reports the error relies on this: each refused list must name the offending part.
      // The argument is optional, and the Set helper above leaves it out.
      EXPECT_FALSE(bad.empty()) << list;
    }
  }
}

TEST(AddressSetTest, MatchesCidrRanges) {
  const core::AddressSet set = Set("127.0.0.0/8, 10.1.2.3, 192.168.0.0/23, 2001:db8:1::/48, ::1");
  const std::pair<const char*, bool> cases[] = {
      {"127.0.0.1", true},
      {"127.255.255.255", true},
      {"128.0.0.1", false},
      {"10.1.2.3", true},
      {"10.1.2.4", false},
      {"192.168.1.255", true},
      {"192.168.2.0", false},
      {"2001:db8:1:ffff::1", true},
      {"2001:db8:2::1", false},
      {"::1", true},
      {"::2", false},
      {"::ffff:127.0.0.1", true},
      {"::ffff:10.1.2.4", false},
  };
  for (const auto& [address, inside] : cases) EXPECT_EQ(set.Contains(Ip(address)), inside) << address;
  // An empty list matches nothing; it does not mean that everything is allowed.
  EXPECT_FALSE(Set("").Contains(Ip("127.0.0.1")));
  EXPECT_TRUE(Set("0.0.0.0/0").Contains(Ip("203.0.113.9")));
  EXPECT_FALSE(Set("0.0.0.0/0").Contains(Ip("2001:db8::1")));  // one family per range
  EXPECT_TRUE(Set("10.9.9.9/8").Contains(Ip("10.0.0.1")));     // host bits below the prefix ignored
}

}  // namespace
