#pragma once

#include <boost/asio/ip/address.hpp>

namespace core {

// An IPv4 address in its IPv6 form ("::ffff:192.0.2.1", as a dual-stack
// socket reports IPv4 peers) as the IPv4 address; any other unchanged.
inline boost::asio::ip::address Unmapped(const boost::asio::ip::address& address) {
  if (address.is_v6() && address.to_v6().is_v4_mapped()) {
    return boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, address.to_v6());
  }
  return address;
}

}  // namespace core
