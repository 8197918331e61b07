#pragma once

// Who the client of a request is, when proxies may stand in front of the
// server and anybody may send X-Forwarded-For or X-Real-Ip.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/ip/address.hpp>

namespace web {

class Context;
class Headers;

using IpAddress = boost::asio::ip::address;

// A plain IPv4 or IPv6 address; also "[v6]", "[v6]:port" and "v4:port" as
// proxies write them. An IPv4-mapped IPv6 address is taken as its IPv4 form.
// Nothing else (no blanks, no zone) is an address.
std::optional<IpAddress> ParseIpAddress(std::string_view text);

// The host of a peer written "host:port" or "[v6]:port" (a zone dropped).
std::optional<IpAddress> PeerAddress(std::string_view remoteAddress);

// A set of addresses and CIDR ranges ("10.0.0.0/8", "::1", "fd00::/8").
class AddressSet {
 public:
  // Comma-separated entries, blanks around them ignored, empty entries
  // skipped. On a malformed entry returns false and names it in `bad`.
  static bool Parse(std::string_view list, AddressSet& out, std::string* bad = nullptr);

  bool Contains(const IpAddress& address) const;
  bool Empty() const { return ranges_.empty(); }

 private:
  struct Range {
    IpAddress base;  // masked to its prefix
    unsigned prefix = 0;
  };
  std::vector<Range> ranges_;
};

// The client as seen through trusted proxies: the peer when it is not
// trusted; otherwise X-Forwarded-For read from the right, trusted hops
// skipped, the first untrusted address winning (a malformed entry ends the
// walk at the last good address; a chain of trusted hops only gives its
// leftmost entry); without X-Forwarded-For, a valid X-Real-Ip; else the peer.
// `forwardedFor` is every X-Forwarded-For line joined by ",".
IpAddress WalkForwarded(const IpAddress& peer, std::string_view forwardedFor, std::string_view realIp,
                        const AddressSet& trusted);

// WalkForwarded over the X-Forwarded-For lines and the last X-Real-Ip of `headers`.
IpAddress ForwardedClient(const IpAddress& peer, const Headers& headers, const AddressSet& trusted);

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
  std::optional<AddressSet> trustedProxies;
  WithoutProxies withoutProxies = WithoutProxies::kForwardedHeaders;
};

// The client of the request under `rule`, as text; empty when the peer
// cannot be read.
std::string ClientAddress(const Context& c, const ClientRule& rule);

// The key that groups a client's requests: an IPv6 address as its /64
// ("2001:db8:1:2::/64"), anything else unchanged.
std::string ClientGroup(std::string_view address);

}  // namespace web
