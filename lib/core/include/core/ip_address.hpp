#pragma once

#include <optional>
#include <string_view>

#include <boost/asio/ip/address.hpp>

namespace core {

using IpAddress = boost::asio::ip::address;

// An IPv4 address in its IPv6 form ("::ffff:192.0.2.1", as a dual-stack
// socket reports IPv4 peers) as the IPv4 address; any other unchanged.
inline IpAddress Unmapped(const IpAddress& address) {
  if (address.is_v6() && address.to_v6().is_v4_mapped()) {
    return boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, address.to_v6());
  }
  return address;
}

// An address written plainly: no brackets, no port, no zone. An IPv4-mapped
// IPv6 address is taken as its IPv4 form.
std::optional<IpAddress> ParsePlainAddress(std::string_view text);

// `address` with every bit after the first `prefix` bits cleared.
IpAddress Masked(const IpAddress& address, unsigned prefix);

}  // namespace core
