#pragma once

// Which addresses outbound connections may go to: public unicast addresses
// only, so that a URL chosen by somebody else cannot reach the machine's own
// services, its network or the cloud's metadata address.

#include <sys/socket.h>

#include "core/address_set.hpp"

namespace outbound {

using core::IpAddress;

// True when `address` is publicly routable: not in any range of the IANA
// special-purpose registries that is not globally reachable (loopback,
// private, shared, link-local, documentation, benchmarking, reserved,
// broadcast, multicast, unique-local, ...), IPv6 within global unicast
// (2000::/3), and no IPv6 form that carries an IPv4 address (IPv4-mapped,
// IPv4-compatible, NAT64 64:ff9b::/96, 6to4, ISATAP) carrying a refused one.
// The README lists the ranges.
bool IsPubliclyRoutable(const IpAddress& address);

// The rule as configured: publicly routable addresses, plus the exempt
// blocks (a test host, an intranet), or every address when the rule is off.
struct AddressRule {
  bool allowAll = false;
  core::AddressSet exempt;

  bool Allows(const IpAddress& address) const;
  // An AF_INET or AF_INET6 socket address; any other family is refused.
  bool Allows(const sockaddr* address, socklen_t length) const;
};

}  // namespace outbound
