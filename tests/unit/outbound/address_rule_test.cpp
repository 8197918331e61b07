/*
 * Checks which addresses IsPubliclyRoutable accepts, and how AddressRule adds exempt blocks, an
 * allow-all switch and raw socket addresses to that judgement. The IPv4 table is run once for each
 * way of writing an IPv4 address, plain or inside an IPv6 one, and the verdict has to be the same
 * every time. The IPv6 table is judged as written. Both tables concentrate on the first and last
 * address of a range and the neighbours just outside it, where a wrong prefix length would show.
 */
#include "outbound/address_rule.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/un.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

namespace outbound {
namespace {

namespace ip = boost::asio::ip;

// make_address throws on malformed text, so a typing error in a table fails its test and can't
// pass for a refused address.
IpAddress Ip(const std::string& text) { return ip::make_address(text); }

// Shared by the IPv4 and the IPv6 table; allowed is the verdict expected from IsPubliclyRoutable.
struct Case {
  const char* address;
  bool allowed;
};

// Both sides of every refused IPv4 range.
const Case kV4Cases[] = {
    {"0.0.0.0", false},         {"0.255.255.255", false},   {"1.0.0.0", true},          {"9.255.255.255", true},
    {"10.0.0.0", false},        {"10.255.255.255", false},  {"11.0.0.0", true},         {"100.63.255.255", true},
    {"100.64.0.0", false},      {"100.127.255.255", false}, {"100.128.0.0", true},      {"126.255.255.255", true},
    {"127.0.0.0", false},       {"127.0.0.1", false},       {"127.255.255.255", false}, {"128.0.0.0", true},
    {"169.253.255.255", true},  {"169.254.0.0", false},     {"169.254.169.254", false}, {"169.254.255.255", false},
    {"169.255.0.0", true},      {"172.15.255.255", true},   {"172.16.0.0", false},      {"172.31.255.255", false},
    {"172.32.0.0", true},       {"191.255.255.255", true},  {"192.0.0.0", false},       {"192.0.0.8", false},
    {"192.0.0.9", true},        {"192.0.0.10", true},       {"192.0.0.11", false},      {"192.0.0.170", false},
    {"192.0.0.255", false},     {"192.0.1.0", true},        {"192.0.1.255", true},      {"192.0.2.0", false},
    {"192.0.2.255", false},     {"192.0.3.0", true},        {"192.88.98.255", true},    {"192.88.99.0", false},
    {"192.88.99.255", false},   {"192.88.100.0", true},     {"192.167.255.255", true},  {"192.168.0.0", false},
    {"192.168.255.255", false}, {"192.169.0.0", true},      {"198.17.255.255", true},   {"198.18.0.0", false},
    {"198.19.255.255", false},  {"198.20.0.0", true},       {"198.51.99.255", true},    {"198.51.100.0", false},
    {"198.51.100.255", false},  {"198.51.101.0", true},     {"203.0.112.255", true},    {"203.0.113.0", false},
    {"203.0.113.255", false},   {"203.0.114.0", true},      {"223.255.255.255", true},  {"224.0.0.0", false},
    {"239.255.255.255", false}, {"240.0.0.0", false},       {"255.255.255.254", false}, {"255.255.255.255", false},
    {"8.8.8.8", true},          {"93.184.215.14", true},
};

// The IPv6 forms that carry an IPv4 address, each written around it.
struct Form {
  const char* name;
  // A plain function pointer is enough, since the lambdas in kForms capture nothing.
  std::string (*write)(const ip::address_v4&);
};

std::string Hex(const ip::address_v4& v4) {
  const auto b = v4.to_bytes();
  char text[16];
  std::snprintf(text, sizeof text, "%x:%x", (b[0] << 8) | b[1], (b[2] << 8) | b[3]);
  return text;
}

const Form kForms[] = {
    {"v4", [](const ip::address_v4& v4) { return v4.to_string(); }},
    {"mapped", [](const ip::address_v4& v4) { return "::ffff:" + v4.to_string(); }},
    {"compatible", [](const ip::address_v4& v4) { return "::" + v4.to_string(); }},
    {"nat64", [](const ip::address_v4& v4) { return "64:ff9b::" + v4.to_string(); }},
    {"sixtofour", [](const ip::address_v4& v4) { return "2002:" + Hex(v4) + "::1"; }},
    {"isatap", [](const ip::address_v4& v4) { return "2600:1f00::5efe:" + v4.to_string(); }},
    {"isatapGlobal", [](const ip::address_v4& v4) { return "2600:1f00::200:5efe:" + v4.to_string(); }},
    {"isatapInSixtofour", [](const ip::address_v4& v4) { return "2002:808:808::5efe:" + v4.to_string(); }},
};

struct FormCase {
  Case v4;
  Form form;
};

// Pairs every form with every IPv4 case, so a new row in either table is tested against the whole
// of the other.
std::vector<FormCase> FormCases() {
  std::vector<FormCase> cases;
  for (const Form& form : kForms) {
    for (const Case& v4 : kV4Cases) cases.push_back({v4, form});
  }
  return cases;
}

std::string Named(const std::string& text) {
  std::string name;
  for (char c : text) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
}

class EmbeddedV4Test : public testing::TestWithParam<FormCase> {};

TEST_P(EmbeddedV4Test, JudgesTheIpv4AddressInEveryForm) {
  const FormCase& c = GetParam();
  const std::string written = c.form.write(ip::make_address_v4(c.v4.address));
  EXPECT_EQ(IsPubliclyRoutable(Ip(written)), c.v4.allowed) << written;
}

INSTANTIATE_TEST_SUITE_P(Boundaries, EmbeddedV4Test, testing::ValuesIn(FormCases()),
                         [](const testing::TestParamInfo<FormCase>& info) {
                           // The form's name in front keeps the names unique, since the same
                           // address occurs once in each form.
                           return std::string(info.param.form.name) + "_" + Named(info.param.v4.address);
                         });

// Both sides of the IPv6 ranges; outside 2000::/3 nothing is unicast that
// is globally reachable, so both sides of those ranges are refused.
const Case kV6Cases[] = {
    {"::", false},
    {"::1", false},
    {"::2", false},
    {"::fffe:ffff:ffff", false},
    {"64:ff9b::808:808", true},
    {"64:ff9b::1:808:808", false},
    {"64:ff9b:1::", false},
    {"64:ff9b:1:ffff:ffff:ffff:ffff:ffff", false},
    {"100::", false},
    {"100:0:0:1::", false},
    {"1fff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", false},
    {"2000::", true},
    {"2000:ffff:ffff:ffff:ffff:ffff:ffff:ffff", true},
    {"2001::", false},
    {"2001:0:4136:e378:8000:63bf:3fff:fdd2", false},  // Teredo, public server and client
    {"2001:0:ffff:ffff:ffff:ffff:ffff:ffff", false},
    {"2001:1::", false},
    {"2001:1::1", true},
    {"2001:1::2", true},
    {"2001:1::3", true},
    {"2001:1::4", false},
    {"2001:2::", false},
    {"2001:2:0:ffff:ffff:ffff:ffff:ffff", false},
    {"2001:2:ffff:ffff:ffff:ffff:ffff:ffff", false},
    {"2001:3::", true},
    {"2001:3:ffff:ffff:ffff:ffff:ffff:ffff", true},
    {"2001:4::", false},
    {"2001:4:111:ffff:ffff:ffff:ffff:ffff", false},
    {"2001:4:112::", true},
    {"2001:4:112:ffff:ffff:ffff:ffff:ffff", true},
    {"2001:4:113::", false},
    {"2001:10::", false},
    {"2001:1f:ffff:ffff:ffff:ffff:ffff:ffff", false},
    {"2001:20::", true},
    {"2001:2f:ffff:ffff:ffff:ffff:ffff:ffff", true},
    {"2001:30::", true},
    {"2001:3f:ffff:ffff:ffff:ffff:ffff:ffff", true},
    {"2001:40::", false},
    {"2001:1ff:ffff:ffff:ffff:ffff:ffff:ffff", false},
    {"2001:200::", true},
    {"2001:db7:ffff:ffff:ffff:ffff:ffff:ffff", true},
    {"2001:db8::", false},
    {"2001:db8:ffff:ffff:ffff:ffff:ffff:ffff", false},
    {"2001:db9::", true},
    {"2001:ffff:ffff:ffff:ffff:ffff:ffff:ffff", true},
    {"2002:808:808::1", true},
    {"2003::", true},
    {"3ffe:ffff:ffff:ffff:ffff:ffff:ffff:ffff", true},
    {"3fff::", false},
    {"3fff:fff:ffff:ffff:ffff:ffff:ffff:ffff", false},
    {"3fff:1000::", true},
    {"3fff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", true},
    {"4000::", false},
    {"5f00::1", false},
    {"fc00::", false},
    {"fdff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", false},
    {"fe80::", false},
    {"febf:ffff:ffff:ffff:ffff:ffff:ffff:ffff", false},
    {"fec0::1", false},
    {"ff00::", false},
    {"ff02::1", false},
    {"fc00::5efe:808:808", false},  // ISATAP under a refused prefix
    {"2606:4700:4700::1111", true},
};

class Ipv6Test : public testing::TestWithParam<Case> {};

// Takes the address exactly as the table has it, with no form written around it.
TEST_P(Ipv6Test, JudgesEachSideOfTheRange) {
  EXPECT_EQ(IsPubliclyRoutable(Ip(GetParam().address)), GetParam().allowed) << GetParam().address;
}

INSTANTIATE_TEST_SUITE_P(Boundaries, Ipv6Test, testing::ValuesIn(kV6Cases),
                         [](const testing::TestParamInfo<Case>& info) { return Named(info.param.address); });

// Uses EXPECT_TRUE because the ASSERT macros can't be used in a function that returns a value.
// After a parse error the test is marked as failed and goes on with whatever the set holds.
core::AddressSet Blocks(std::string_view list) {
  core::AddressSet set;
  EXPECT_TRUE(core::AddressSet::Parse(list, set)) << list;
  return set;
}

TEST(AddressRuleTest, LetsTheExemptBlocksThroughAndNothingNextToThem) {
  const AddressRule rule{false, Blocks("127.0.0.2/32, 10.1.0.0/16, fd00:1::/32")};
  EXPECT_TRUE(rule.Allows(Ip("127.0.0.2")));
  EXPECT_TRUE(rule.Allows(Ip("::ffff:127.0.0.2")));
  EXPECT_TRUE(rule.Allows(Ip("10.1.255.255")));
  EXPECT_TRUE(rule.Allows(Ip("fd00:1::5")));
  EXPECT_TRUE(rule.Allows(Ip("8.8.8.8")));
  EXPECT_FALSE(rule.Allows(Ip("127.0.0.3")));
  EXPECT_FALSE(rule.Allows(Ip("10.2.0.0")));
  EXPECT_FALSE(rule.Allows(Ip("fd00:2::5")));
  EXPECT_FALSE(rule.Allows(Ip("2002:7f00:2::1")));  // the exempt host's 6to4 form is another destination
}

// The list holds loopback, private and link-local addresses of both families, which would be
// refused without the switch.
TEST(AddressRuleTest, AllowAllLetsEveryAddressThrough) {
  const AddressRule rule{true, {}};
  for (const char* address : {"127.0.0.1", "10.0.0.1", "169.254.169.254", "::1", "fe80::1", "8.8.8.8"}) {
    EXPECT_TRUE(rule.Allows(Ip(address))) << address;
  }
}

// The rule has no exempt blocks, so the verdicts are those for public addresses, now read from the
// structures that socket calls use. The family and the length are checked as well as the address.
TEST(AddressRuleTest, ReadsSocketAddressesOfBothFamiliesAndRefusesOthers) {
  const AddressRule rule;
  const auto v4 = [&](const char* text) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(80);
    inet_pton(AF_INET, text, &address.sin_addr);
    return rule.Allows(reinterpret_cast<const sockaddr*>(&address), sizeof address);
  };
  const auto v6 = [&](const char* text) {
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_port = htons(443);
    inet_pton(AF_INET6, text, &address.sin6_addr);
    return rule.Allows(reinterpret_cast<const sockaddr*>(&address), sizeof address);
  };
  EXPECT_TRUE(v4("8.8.8.8"));
  EXPECT_FALSE(v4("127.0.0.1"));
  EXPECT_FALSE(v4("169.254.169.254"));
  EXPECT_TRUE(v6("2606:4700:4700::1111"));
  EXPECT_FALSE(v6("::1"));
  EXPECT_FALSE(v6("::ffff:10.0.0.1"));
  EXPECT_TRUE(v6("::ffff:8.8.8.8"));

  // A Unix socket has no IP address to judge, so it is refused.
  sockaddr_un local{};
  local.sun_family = AF_UNIX;
  EXPECT_FALSE(rule.Allows(reinterpret_cast<const sockaddr*>(&local), sizeof local));
  sockaddr_in cut{};
  cut.sin_family = AF_INET;
  inet_pton(AF_INET, "8.8.8.8", &cut.sin_addr);
  EXPECT_FALSE(rule.Allows(reinterpret_cast<const sockaddr*>(&cut), sizeof cut - 4));
  const AddressRule allowAll{true, {}};
  // Allowing everything covers IP addresses only; another family stays refused even then.
  EXPECT_FALSE(allowAll.Allows(reinterpret_cast<const sockaddr*>(&local), sizeof local));
}

}  // namespace
}  // namespace outbound
