// The outbound address rule on fuzzed bytes read three ways: the first four
// as an IPv4 address and the next sixteen as an IPv6 one, the whole input as
// a socket address of exactly its length, and the whole input as the text of
// an address. Every IPv6 form that stands for an IPv4 address (mapped,
// compatible, NAT64) is judged like it, a 6to4 or ISATAP address carrying a
// refused one is refused, nothing outside 2000::/3 passes but those forms,
// well-known local ranges never pass, and a socket address is judged like the
// address it holds (never read past its length).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "outbound/address_rule.hpp"
#include "web/client_address.hpp"

namespace {

namespace ip = boost::asio::ip;
using V6Bytes = ip::address_v6::bytes_type;

void require(bool condition) {
  if (!condition) std::abort();
}

bool isPublic(const ip::address_v4& address) { return outbound::IsPubliclyRoutable(outbound::IpAddress(address)); }
bool isPublic(const V6Bytes& bytes) { return outbound::IsPubliclyRoutable(outbound::IpAddress(ip::address_v6(bytes))); }

V6Bytes carrying(std::initializer_list<unsigned char> prefix, const ip::address_v4& address, std::size_t at) {
  V6Bytes bytes{};
  std::copy(prefix.begin(), prefix.end(), bytes.begin());
  const auto v4 = address.to_bytes();
  std::copy(v4.begin(), v4.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
  return bytes;
}

ip::address_v4 v4At(const V6Bytes& bytes, std::size_t at) {
  return ip::address_v4(ip::address_v4::bytes_type{bytes[at], bytes[at + 1], bytes[at + 2], bytes[at + 3]});
}

bool isIsatap(const V6Bytes& bytes) {
  return (bytes[8] & 0xfc) == 0 && bytes[9] == 0 && bytes[10] == 0x5e && bytes[11] == 0xfe;
}

// IPv4-mapped, IPv4-compatible or NAT64's well-known prefix.
bool standsForV4(const V6Bytes& bytes) {
  const auto startsWith = [&](std::array<unsigned char, 12> prefix) {
    return std::equal(prefix.begin(), prefix.end(), bytes.begin());
  };
  return startsWith({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff}) || startsWith({}) ||
         startsWith({0, 0x64, 0xff, 0x9b, 0, 0, 0, 0, 0, 0, 0, 0});
}

// Local ranges that no list of refused blocks may miss.
bool isWellKnownLocal(const ip::address_v4& address) {
  const std::uint32_t value = address.to_uint();
  const auto in = [&](std::uint32_t base, int prefix) { return (value >> (32 - prefix)) == (base >> (32 - prefix)); };
  return in(0x00000000, 8) || in(0x0a000000, 8) || in(0x7f000000, 8) || in(0xa9fe0000, 16) || in(0xac100000, 12) ||
         in(0xc0a80000, 16) || in(0x64400000, 10) || in(0xe0000000, 3);
}

bool socketAllows(const outbound::AddressRule& rule, const void* address, std::size_t length) {
  // An allocation of exactly `length` bytes: a read past it is a finding.
  const auto copy = std::make_unique<unsigned char[]>(length);
  std::memcpy(copy.get(), address, length);
  return rule.Allows(reinterpret_cast<const sockaddr*>(copy.get()), static_cast<socklen_t>(length));
}

void checkV4(const ip::address_v4& address) {
  const bool allowed = isPublic(address);
  if (isWellKnownLocal(address)) require(!allowed);
  require(isPublic(carrying({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff}, address, 12)) == allowed);
  require(isPublic(carrying({}, address, 12)) == allowed);
  require(isPublic(carrying({0, 0x64, 0xff, 0x9b}, address, 12)) == allowed);
  if (!allowed) {
    require(!isPublic(carrying({0x20, 0x02}, address, 2)));
    require(!isPublic(carrying({0x20, 0x01, 0x0d, 0xb9, 0, 0, 0, 0, 0, 0, 0x5e, 0xfe}, address, 12)));
  }

  sockaddr_in socket{};
  socket.sin_family = AF_INET;
  socket.sin_port = htons(443);
  socket.sin_addr.s_addr = htonl(address.to_uint());
  const outbound::AddressRule rule;
  require(socketAllows(rule, &socket, sizeof socket) == allowed);
  require(!socketAllows(rule, &socket, sizeof socket - 1));
  require(socketAllows(outbound::AddressRule{true, {}}, &socket, sizeof socket));
  outbound::AddressRule exempt;
  require(core::AddressSet::Parse(address.to_string() + "/32", exempt.exempt));
  require(socketAllows(exempt, &socket, sizeof socket));
}

void checkV6(const V6Bytes& bytes) {
  const bool allowed = isPublic(bytes);
  const ip::address_v6 address(bytes);
  if (standsForV4(bytes)) {
    require(allowed == isPublic(v4At(bytes, 12)));
  } else {
    if ((bytes[0] & 0xe0) != 0x20) require(!allowed);
    if (bytes[0] == 0x20 && bytes[1] == 0x02 && !isPublic(v4At(bytes, 2))) require(!allowed);
    if (isIsatap(bytes) && !isPublic(v4At(bytes, 12))) require(!allowed);
  }

  sockaddr_in6 socket{};
  socket.sin6_family = AF_INET6;
  socket.sin6_port = htons(80);
  socket.sin6_scope_id = bytes[15];
  std::memcpy(&socket.sin6_addr, bytes.data(), bytes.size());
  const outbound::AddressRule rule;
  require(socketAllows(rule, &socket, sizeof socket) == allowed);
  require(!socketAllows(rule, &socket, sizeof socket - 1));
  sockaddr_storage storage{};
  std::memcpy(&storage, &socket, sizeof socket);
  require(socketAllows(rule, &storage, sizeof storage) == allowed);

  // The text form, read back (a mapped address as its IPv4 form), is judged the same.
  const std::optional<outbound::IpAddress> parsed = web::ParseIpAddress(address.to_string());
  require(parsed && outbound::IsPubliclyRoutable(*parsed) == allowed);
}

void checkAddress(const outbound::IpAddress& address) {
  if (address.is_v4()) {
    checkV4(address.to_v4());
  } else {
    checkV6(address.to_v6().to_bytes());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::array<unsigned char, 20> fixed{};
  std::memcpy(fixed.data(), data, std::min(size, fixed.size()));
  checkV4(ip::address_v4(ip::address_v4::bytes_type{fixed[0], fixed[1], fixed[2], fixed[3]}));
  V6Bytes v6;
  std::memcpy(v6.data(), fixed.data() + 4, v6.size());
  checkV6(v6);

  // The input as a socket address of its own length.
  const outbound::AddressRule rule;
  const bool allowed = socketAllows(rule, data, size);
  sa_family_t family = AF_UNSPEC;
  if (size >= sizeof family) std::memcpy(&family, data, sizeof family);
  if (family == AF_INET && size >= sizeof(sockaddr_in)) {
    sockaddr_in socket;
    std::memcpy(&socket, data, sizeof socket);
    require(allowed == isPublic(ip::address_v4(ntohl(socket.sin_addr.s_addr))));
  } else if (family == AF_INET6 && size >= sizeof(sockaddr_in6)) {
    sockaddr_in6 socket;
    std::memcpy(&socket, data, sizeof socket);
    V6Bytes bytes;
    std::memcpy(bytes.data(), &socket.sin6_addr, bytes.size());
    require(allowed == isPublic(bytes));
  } else {
    require(!allowed);
  }

  // The input as the text of an address, and of an exempt list.
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (const std::optional<outbound::IpAddress> parsed = web::ParseIpAddress(text)) {
    checkAddress(*parsed);
    outbound::AddressRule exempt;
    if (core::AddressSet::Parse(text, exempt.exempt)) require(exempt.Allows(*parsed));
  }
  return 0;
}
