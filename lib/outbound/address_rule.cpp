#include "outbound/address_rule.hpp"

#include <netinet/in.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <optional>

namespace outbound {

namespace {

namespace ip = boost::asio::ip;

core::AddressSet Blocks(std::string_view list) {
  core::AddressSet set;
  core::AddressSet::Parse(list, set);
  return set;
}

// IPv4 ranges that are not globally reachable; multicast and the reserved
// block (with the limited broadcast address) included.
const core::AddressSet& RefusedV4() {
  static const core::AddressSet blocks = Blocks(
      "0.0.0.0/8, 10.0.0.0/8, 100.64.0.0/10, 127.0.0.0/8, 169.254.0.0/16, 172.16.0.0/12, 192.0.0.0/24,"
      "192.0.2.0/24, 192.88.99.0/24, 192.168.0.0/16, 198.18.0.0/15, 198.51.100.0/24, 203.0.113.0/24,"
      "224.0.0.0/4, 240.0.0.0/4");
  return blocks;
}

// Anycast services inside 192.0.0.0/24 that are globally reachable.
const core::AddressSet& ReachableInsideRefusedV4() {
  static const core::AddressSet blocks = Blocks("192.0.0.9, 192.0.0.10");
  return blocks;
}

// Ranges inside global unicast (2000::/3) that are not globally reachable:
// the IETF protocol assignments (Teredo and benchmarking among them) and
// the documentation prefixes.
const core::AddressSet& RefusedV6() {
  static const core::AddressSet blocks = Blocks("2001::/23, 2001:db8::/32, 3fff::/20");
  return blocks;
}

// The globally reachable assignments inside 2001::/23.
const core::AddressSet& ReachableInsideRefusedV6() {
  static const core::AddressSet blocks =
      Blocks("2001:1::1, 2001:1::2, 2001:1::3, 2001:3::/32, 2001:4:112::/48, 2001:20::/28, 2001:30::/28");
  return blocks;
}

using V6Bytes = ip::address_v6::bytes_type;

ip::address_v4 V4At(const V6Bytes& bytes, std::size_t offset) {
  return ip::address_v4(
      ip::address_v4::bytes_type{bytes[offset], bytes[offset + 1], bytes[offset + 2], bytes[offset + 3]});
}

bool StartsWith(const V6Bytes& bytes, std::initializer_list<unsigned char> prefix) {
  return std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

// The IPv4 address of an IPv6 form that stands for it: IPv4-mapped
// ::ffff:a.b.c.d, IPv4-compatible ::a.b.c.d, NAT64's well-known prefix
// 64:ff9b::/96 (translated to that IPv4 address).
std::optional<ip::address_v4> TranslatedV4(const V6Bytes& bytes) {
  if (StartsWith(bytes, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff}) ||
      StartsWith(bytes, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}) ||
      StartsWith(bytes, {0, 0x64, 0xff, 0x9b, 0, 0, 0, 0, 0, 0, 0, 0})) {
    return V4At(bytes, 12);
  }
  return std::nullopt;
}

bool IsPublicV4(const ip::address_v4& address) {
  const IpAddress any(address);
  return !RefusedV4().Contains(any) || ReachableInsideRefusedV4().Contains(any);
}

// True when a tunnelled IPv6 address is carried to a refused IPv4 address:
// 6to4 2002:a.b.c.d::/48, or the ISATAP interface identifier
// ...:0000:5efe:a.b.c.d (with the u and g bits either way), which may also
// sit inside a 6to4 prefix.
bool TunnelledToRefusedV4(const V6Bytes& bytes) {
  if (StartsWith(bytes, {0x20, 0x02}) && !IsPublicV4(V4At(bytes, 2))) return true;
  const bool isatap = (bytes[8] & 0xfc) == 0 && bytes[9] == 0 && bytes[10] == 0x5e && bytes[11] == 0xfe;
  return isatap && !IsPublicV4(V4At(bytes, 12));
}

bool IsPublicV6(const ip::address_v6& address) {
  const V6Bytes bytes = address.to_bytes();
  if (const std::optional<ip::address_v4> translated = TranslatedV4(bytes)) return IsPublicV4(*translated);
  if (TunnelledToRefusedV4(bytes)) return false;
  const bool globalUnicast = (bytes[0] & 0xe0) == 0x20;
  if (!globalUnicast) return false;
  const IpAddress any(address);
  return !RefusedV6().Contains(any) || ReachableInsideRefusedV6().Contains(any);
}

}  // namespace

bool IsPubliclyRoutable(const IpAddress& address) {
  return address.is_v4() ? IsPublicV4(address.to_v4()) : IsPublicV6(address.to_v6());
}

bool AddressRule::Allows(const IpAddress& address) const {
  return allowAll || exempt.Contains(address) || IsPubliclyRoutable(address);
}

bool AddressRule::Allows(const sockaddr* address, socklen_t length) const {
  if (address == nullptr || length < static_cast<socklen_t>(sizeof(sa_family_t))) return false;
  if (address->sa_family == AF_INET && length >= static_cast<socklen_t>(sizeof(sockaddr_in))) {
    sockaddr_in v4;
    std::memcpy(&v4, address, sizeof v4);
    return Allows(IpAddress(ip::address_v4(ntohl(v4.sin_addr.s_addr))));
  }
  if (address->sa_family == AF_INET6 && length >= static_cast<socklen_t>(sizeof(sockaddr_in6))) {
    sockaddr_in6 v6;
    std::memcpy(&v6, address, sizeof v6);
    V6Bytes bytes;
    std::memcpy(bytes.data(), &v6.sin6_addr, bytes.size());
    return Allows(IpAddress(ip::address_v6(bytes)));
  }
  return false;
}

}  // namespace outbound
