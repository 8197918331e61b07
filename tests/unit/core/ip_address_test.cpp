/*
 * Checks that core::Unmapped turns an IPv4-mapped IPv6 address into plain IPv4 and returns other
 * addresses unchanged.
 */
#include <gtest/gtest.h>

#include "core/ip_address.hpp"

namespace {

TEST(UnmappedTest, GivesMappedIpv4AddressesTheirIpv4Form) {
  struct Case {
    const char* in;
    const char* want;
  };
  // The 2001:db8 case ends in the same 48 bits as the first one; its non-zero prefix keeps it from
  // being mapped.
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

}  // namespace
