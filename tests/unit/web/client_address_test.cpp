/*
 * Checks how the address of a request's client is worked out, from reading one address text up to
 * choosing the rule for a whole request. The first tables hand strings straight to ParseIpAddress,
 * PeerAddress, ClientGroup and WalkForwarded. The later ones go through ClientOf, which builds a
 * Request and a Context and asks ClientAddress under a given set of trusted proxies. Answers are
 * compared as text, so the tables also fix the form in which an address is printed.
 */
#include "web/client_address.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

#include "web/context.hpp"

namespace web {
namespace {

using core::AddressSet;
using core::IpAddress;

// An empty list has to parse as well: the "nobody" set below is made from one.
AddressSet Set(std::string_view list) {
  AddressSet set;
  EXPECT_TRUE(AddressSet::Parse(list, set)) << list;
  return set;
}

// A text that does not parse fails the test, yet a default address is returned, so the empty
// optional is not read.
IpAddress Ip(std::string_view text) {
  const std::optional<IpAddress> address = ParseIpAddress(text);
  EXPECT_TRUE(address) << text;
  return address.value_or(IpAddress());
}

TEST(ClientAddressTest, ParsesAddressesAsProxiesWriteThem) {
  // A null second value means the text must be refused. A port has to be present after its colon
  // and in range, so 99999 fails; brackets go around IPv6 only, must be closed, and may be
  // followed by nothing but a port. Blanks are refused here, although the forwarded walk accepts
  // them around an entry.
  const std::pair<const char*, const char*> cases[] = {
      {"203.0.113.7", "203.0.113.7"},
      {"203.0.113.7:8080", "203.0.113.7"},
      {"2001:db8::1", "2001:db8::1"},
      {"2001:DB8::1", "2001:db8::1"},
      {"[2001:db8::1]", "2001:db8::1"},
      {"[2001:db8::1]:443", "2001:db8::1"},
      {"::ffff:192.0.2.1", "192.0.2.1"},  // IPv4-mapped: the IPv4 client
      {"::1", "::1"},
      {"", nullptr},
      {"unknown", nullptr},
      {"203.0.113", nullptr},
      {"203.0.113.256", nullptr},
      {" 203.0.113.7", nullptr},
      {"203.0.113.7:", nullptr},
      {"203.0.113.7:99999", nullptr},
      {"[203.0.113.7]", nullptr},
      {"[2001:db8::1", nullptr},
      {"[2001:db8::1]x", nullptr},
      {"fe80::1%eth0", nullptr},
      {"_hidden", nullptr},
  };
  for (const auto& [text, want] : cases) {
    const std::optional<IpAddress> got = ParseIpAddress(text);
    if (want == nullptr) {
      EXPECT_FALSE(got) << text;
    } else {
      // Ends the test on a refusal, since the next line reads through the optional.
      ASSERT_TRUE(got) << text;
      EXPECT_EQ(got->to_string(), want) << text;
    }
  }
}

TEST(ClientAddressTest, ReadsThePeerAsTheTransportWritesIt) {
  // Unlike ParseIpAddress, PeerAddress takes a zone and drops it: "[fe80::1%eth0]:8080" gives
  // fe80::1.
  const std::pair<const char*, const char*> cases[] = {
      {"127.0.0.1:50312", "127.0.0.1"}, {"[::1]:8080", "::1"}, {"[fe80::1%eth0]:8080", "fe80::1"}, {"", nullptr},
      {"[fe80::1%eth0", nullptr},
  };
  for (const auto& [remote, want] : cases) {
    const std::optional<IpAddress> got = PeerAddress(remote);
    if (want == nullptr) {
      EXPECT_FALSE(got) << remote;
    } else {
      ASSERT_TRUE(got) << remote;
      EXPECT_EQ(got->to_string(), want) << remote;
    }
  }
}

TEST(ClientAddressTest, GroupsIpv6ClientsByTheir64) {
  // The first four 16-bit pieces decide: 2001:db8:1:2::1 and 2001:db8:1:2:ffff:ffff:ffff:ffff
  // share a group, 2001:db8:1:3::1 does not. An IPv4 address is a group of its own, and a text
  // that is no address comes back unchanged.
  const std::pair<const char*, const char*> cases[] = {
      {"2001:db8:1:2::1", "2001:db8:1:2::/64"}, {"2001:db8:1:2:ffff:ffff:ffff:ffff", "2001:db8:1:2::/64"},
      {"2001:db8:1:3::1", "2001:db8:1:3::/64"}, {"::1", "::/64"},
      {"203.0.113.7", "203.0.113.7"},           {"", ""},
      {"not an address", "not an address"},
  };
  for (const auto& [address, group] : cases) EXPECT_EQ(ClientGroup(address), group) << address;
}

TEST(ClientAddressTest, WalksForwardedForFromTheRight) {
  // Holds both loopback peers used below, so their headers are read, but not 203.0.113.9.
  const AddressSet trusted = Set("127.0.0.0/8, 10.0.0.0/8, ::1");
  struct Case {
    const char* peer;
    const char* forwardedFor;
    const char* realIp;
    const char* client;
  };
  const Case cases[] = {
      {"203.0.113.9", "198.51.100.1", "198.51.100.2", "203.0.113.9"},  // untrusted peer: headers ignored
      {"127.0.0.1", "", "", "127.0.0.1"},                              // no header: the peer
      {"127.0.0.1", "198.51.100.1", "", "198.51.100.1"},
      {"127.0.0.1", "1.1.1.1, 198.51.100.1", "", "198.51.100.1"},            // rightmost untrusted wins
      {"127.0.0.1", "1.1.1.1, 198.51.100.1, 10.0.0.5", "", "198.51.100.1"},  // trusted hops skipped
      {"127.0.0.1", "10.0.0.7, 10.0.0.5", "", "10.0.0.7"},                   // all trusted: the leftmost
      {"127.0.0.1", "1.1.1.1, garbage, 10.0.0.5", "", "10.0.0.5"},           // malformed: last good address
      {"127.0.0.1", "garbage", "198.51.100.2", "127.0.0.1"},                 // malformed rightmost: the peer
      {"127.0.0.1", "1.1.1.1,,10.0.0.5", "", "10.0.0.5"},                    // an empty entry is malformed
      {"127.0.0.1", " 198.51.100.1 ", "", "198.51.100.1"},
      {"127.0.0.1", "[2001:db8::5]:4711", "", "2001:db8::5"},
      {"127.0.0.1", "198.51.100.1:4711", "", "198.51.100.1"},
      {"::1", "2001:db8::7", "", "2001:db8::7"},
      {"127.0.0.1", "", "198.51.100.2", "198.51.100.2"},  // X-Real-Ip without XFF
      {"127.0.0.1", "  ", "198.51.100.2", "198.51.100.2"},
      {"127.0.0.1", "198.51.100.1", "198.51.100.2", "198.51.100.1"},  // XFF before X-Real-Ip
      {"127.0.0.1", "", "junk", "127.0.0.1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WalkForwarded(Ip(c.peer), c.forwardedFor, c.realIp, trusted).to_string(), c.client)
        << c.peer << " | " << c.forwardedFor << " | " << c.realIp;
  }
}

// Takes the remote text with its port, as the transport writes it. Headers are added one by one,
// so that a name given twice stays two lines.
std::string ClientOf(const HeaderList& headers, std::string remote, WithoutProxies withoutProxies,
                     const std::optional<AddressSet>& trusted) {
  Request request;
  request.method = "POST";
  request.target.assign(1, '/');  // not `= "/"`: GCC 12 -O2 misreads that one as overlapping (-Wrestrict)
  for (const auto& [name, value] : headers) request.headers.Add(name, value);
  request.remoteAddress = std::move(remote);
  Context c;
  c.Reset(std::move(request), nullptr, 200);
  return ClientAddress(c, ClientRule{trusted, withoutProxies});
}

TEST(ClientAddressTest, ChoosesTheRuleBySetting) {
  const HeaderList forged = {{"X-Forwarded-For", "198.51.100.1, 198.51.100.2"}, {"X-Real-Ip", "198.51.100.3"}};
  const HeaderList realOnly = {{"X-Real-Ip", "198.51.100.3"}};
  // Absent and empty are different settings. Without a set, withoutProxies decides; with an empty
  // one the peer is the client under either value.
  const std::optional<AddressSet> absent;
  const std::optional<AddressSet> nobody = Set("");
  const std::optional<AddressSet> local = Set("127.0.0.0/8,::1");
  struct Case {
    const HeaderList* headers;
    const char* remote;
    WithoutProxies withoutProxies;
    // Points at one of the optionals above, so that an absent set stays distinct from an empty
    // one.
    const std::optional<AddressSet>* trusted;
    const char* client;
  };
  const HeaderList none;
  const Case cases[] = {
      // No setting: the access log keeps the first entry as sent; the guard keys on the peer.
      {&forged, "127.0.0.1:5000", WithoutProxies::kForwardedHeaders, &absent, "198.51.100.1"},
      {&realOnly, "127.0.0.1:5000", WithoutProxies::kForwardedHeaders, &absent, "198.51.100.3"},
      {&forged, "127.0.0.1:5000", WithoutProxies::kPeer, &absent, "127.0.0.1"},
      {&forged, "[::1]:5000", WithoutProxies::kPeer, &absent, "::1"},
      {&none, "", WithoutProxies::kPeer, &absent, ""},
      // Set but empty: nobody is trusted, both uses see the peer.
      {&forged, "127.0.0.1:5000", WithoutProxies::kForwardedHeaders, &nobody, "127.0.0.1"},
      {&forged, "127.0.0.1:5000", WithoutProxies::kPeer, &nobody, "127.0.0.1"},
      // A trusted peer: the walk, for both uses.
      {&forged, "127.0.0.1:5000", WithoutProxies::kForwardedHeaders, &local, "198.51.100.2"},
      {&forged, "127.0.0.1:5000", WithoutProxies::kPeer, &local, "198.51.100.2"},
      {&realOnly, "[::1]:5000", WithoutProxies::kPeer, &local, "198.51.100.3"},
      {&forged, "192.0.2.1:5000", WithoutProxies::kForwardedHeaders, &local, "192.0.2.1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ClientOf(*c.headers, c.remote, c.withoutProxies, *c.trusted), c.client) << c.remote;
  }
}

TEST(ClientAddressTest, JoinsEveryForwardedForLine) {
  // A proxy that adds a line of its own: the client's forged line comes first.
  const HeaderList headers = {{"X-Forwarded-For", "198.51.100.1"}, {"x-forwarded-for", "203.0.113.5"}};
  EXPECT_EQ(ClientOf(headers, "127.0.0.1:1", WithoutProxies::kPeer, Set("127.0.0.1")), "203.0.113.5");
}

// The rule of the access log without trusted proxies, as the headers were sent.
TEST(ClientAddressTest, ForwardedHeadersAsSent) {
  struct Case {
    HeaderList headers;
    const char* remote;
    const char* want;
  };
  // The first entry is taken and trimmed, whoever the peer is; a blank X-Forwarded-For gives way
  // to X-Real-Ip, and no header at all to the peer. A remote text of "::1", without brackets and
  // port, yields an empty client.
  const Case cases[] = {
      {{{"X-Forwarded-For", " 203.0.113.7 , 10.0.0.1"}, {"X-Real-Ip", "1.1.1.1"}}, "127.0.0.1:1", "203.0.113.7"},
      {{{"X-Forwarded-For", "  "}, {"X-Real-Ip", " 198.51.100.2 "}}, "127.0.0.1:1", "198.51.100.2"},
      {{}, "127.0.0.1:50312", "127.0.0.1"},
      {{}, "[::1]:8080", "::1"},
      {{}, "::1", ""},
      {{}, "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ClientOf(c.headers, c.remote, WithoutProxies::kForwardedHeaders, std::nullopt), c.want) << c.remote;
  }
}

}  // namespace
}  // namespace web
