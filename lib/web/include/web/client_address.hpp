#pragma once

// Who the client of a request is, when proxies may stand in front of the
// server and anybody may send X-Forwarded-For or X-Real-Ip.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/address_set.hpp"

namespace web {

class Context;
class Headers;

// A plain IPv4 or IPv6 address; also "[v6]", "[v6]:port" and "v4:port" as
// proxies write them. An IPv4-mapped IPv6 address is taken as its IPv4 form.
// Nothing else (no blanks, no zone) is an address.
std::optional<core::IpAddress> ParseIpAddress(std::string_view text);

// The host of a peer written "host:port" or "[v6]:port" (a zone dropped).
std::optional<core::IpAddress> PeerAddress(std::string_view remoteAddress);

// The client as seen through trusted proxies: the peer when it is not
// trusted; otherwise X-Forwarded-For read from the right, trusted hops
// skipped, the first untrusted address winning (a malformed entry ends the
// walk at the last good address; a chain of trusted hops only gives its
// leftmost entry); without X-Forwarded-For, a valid X-Real-Ip; else the peer.
// `forwardedFor` is every X-Forwarded-For line joined by ",".
core::IpAddress WalkForwarded(const core::IpAddress& peer, std::string_view forwardedFor, std::string_view realIp,
                              const core::AddressSet& trusted);

// WalkForwarded over the X-Forwarded-For lines and the last X-Real-Ip of `headers`.
core::IpAddress ForwardedClient(const core::IpAddress& peer, const Headers& headers, const core::AddressSet& trusted);

// Whom a request names as its client while no trusted proxies are set.
enum class WithoutProxies {
  // The first entry of X-Forwarded-For, else X-Real-Ip, as sent (blanks
  // trimmed), else the host of the peer's "host:port" (empty when that
  // cannot be split).
  kForwardedHeaders,
  // No header is believed: the peer.
  kPeer,
};

// One use's rule for who the client is: with trusted proxies (an empty set
// trusts nobody) the walk of WalkForwarded; without them (the setting
// absent), `withoutProxies`.
struct ClientRule {
  std::optional<core::AddressSet> trustedProxies;
  WithoutProxies withoutProxies = WithoutProxies::kForwardedHeaders;
};

// The client of the request under `rule`, as text; empty when the peer
// cannot be read.
std::string ClientAddress(const Context& c, const ClientRule& rule);

// The key that groups a client's requests: an IPv6 address as its /64
// ("2001:db8:1:2::/64"), anything else unchanged.
std::string ClientGroup(std::string_view address);

}  // namespace web
