/*
 * Works out which address a request counts as coming from. ClientAddress picks the route: with a
 * set of trusted proxies it parses the peer and lets WalkForwarded follow the forwarding headers
 * back through them; without one, the rule says whether the headers are taken as sent or the peer
 * alone counts. Plain text becomes an address in ParsePlain, which also unmaps it, so ranges and
 * the addresses tested against them have one form. AddressSet stores ranges with masked bases, and
 * Contains depends on that masking.
 */
#include "web/client_address.hpp"

#include <array>
#include <charconv>

#include "core/host_port.hpp"
#include "core/ip_address.hpp"
#include "core/trim.hpp"
#include "web/context.hpp"
#include "web/message.hpp"

namespace web {

namespace {

namespace ip = boost::asio::ip;

// What the lists and headers of addresses may hold around an entry.
constexpr std::string_view kBlanks = " \t";
// Blanks and line ends, as the headers' own rule trims them.
constexpr std::string_view kWhitespace = " \t\r\n";

// The host of "host:port" or "[v6]:port"; empty when it cannot be split.
std::string_view HostOf(std::string_view address) {
  const std::optional<core::HostPortText> split = core::SplitHostPort(address);
  if (!split || !split->hasPort) return {};
  if (!split->bracketed && split->host.find(':') != std::string_view::npos) return {};
  return split->host;
}

bool AllDigits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

bool ParseNumber(std::string_view text, unsigned max, unsigned& out) {
  // Five digits at most keep the value under 100000, so from_chars cannot overflow and its result
  // needs no check.
  if (!AllDigits(text) || text.size() > 5) return false;
  unsigned value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  if (value > max) return false;
  out = value;
  return true;
}

bool IsPort(std::string_view text) {
  unsigned port = 0;
  return ParseNumber(text, 65535, port);
}

// An address written plainly: no brackets, no port, no zone.
std::optional<IpAddress> ParsePlain(std::string_view text) {
  // This filter turns away zones, brackets and blanks before the library's parser, which would
  // accept a zone.
  if (text.empty() || text.find_first_not_of("0123456789abcdefABCDEF.:") != std::string_view::npos) {
    return std::nullopt;
  }
  boost::system::error_code ec;
  const IpAddress address = ip::make_address(std::string(text), ec);
  if (ec) return std::nullopt;
  return core::Unmapped(address);
}

// The host of "[v6]:port", "[v6]" or "v4:port" as an address of the family
// asked for, when the port written (if any) is a port.
std::optional<IpAddress> ParseHostOf(const core::HostPortText& split, bool v6) {
  if (split.hasPort && !IsPort(split.port)) return std::nullopt;
  std::optional<IpAddress> address = ParsePlain(split.host);
  if (!address || address->is_v6() != v6) return std::nullopt;
  return address;
}

using Bytes = std::array<unsigned char, 16>;

// The address's bytes (4 or 16 of them used) and their count.
std::size_t BytesOf(const IpAddress& address, Bytes& out) {
  if (address.is_v4()) {
    const auto v4 = address.to_v4().to_bytes();
    std::copy(v4.begin(), v4.end(), out.begin());
    return v4.size();
  }
  out = address.to_v6().to_bytes();
  return out.size();
}

void MaskBytes(Bytes& bytes, std::size_t length, unsigned prefix) {
  for (std::size_t i = 0; i < length; ++i) {
    const unsigned bitsBefore = static_cast<unsigned>(i) * 8;
    if (prefix >= bitsBefore + 8) continue;
    const unsigned kept = prefix > bitsBefore ? prefix - bitsBefore : 0;
    // The low byte of the shifted value is the mask. With prefix 20, bytes 0 and 1 are skipped
    // above, byte 2 keeps 4 bits (0xFF00 >> 4 is 0x0FF0, so 0xF0) and byte 3 keeps none (0x00).
    bytes[i] &= static_cast<unsigned char>(0xFF00u >> kept);
  }
}

IpAddress Masked(const IpAddress& address, unsigned prefix) {
  Bytes bytes{};
  const std::size_t length = BytesOf(address, bytes);
  MaskBytes(bytes, length, prefix);
  if (length == 4) return ip::address_v4(ip::address_v4::bytes_type{bytes[0], bytes[1], bytes[2], bytes[3]});
  return ip::address_v6(bytes);
}

// Every X-Forwarded-For line, in order, joined by ",".
std::string JoinedHeader(const Headers& headers, std::string_view name) {
  // Repeated lines become one list, so that WalkForwarded can start from the last entry of the
  // last line.
  std::string joined;
  for (const auto& [key, value] : headers) {
    if (!EqualFold(key, name)) continue;
    if (!joined.empty()) joined += ',';
    joined += value;
  }
  return joined;
}

// The last line of a header that a proxy sets: a client's own copy comes first.
std::string_view LastHeader(const Headers& headers, std::string_view name) {
  std::string_view last;
  for (const auto& [key, value] : headers) {
    if (EqualFold(key, name)) last = value;
  }
  return last;
}

std::string PeerText(const Request& request) {
  const std::optional<IpAddress> peer = PeerAddress(request.remoteAddress);
  return peer ? peer->to_string() : std::string();
}

// The first entry of X-Forwarded-For, else X-Real-Ip, else the peer's host.
std::string ForwardedAsSent(const Request& request) {
  // The header text is returned as written, not parsed as an address; a blank first entry moves on
  // to the next source.
  const std::string_view forwarded = FindHeader(request.headers, "X-Forwarded-For");
  if (const std::string_view first = core::Trim(forwarded.substr(0, forwarded.find(',')), kWhitespace);
      !first.empty()) {
    return std::string(first);
  }
  if (const std::string_view real = core::Trim(FindHeader(request.headers, "X-Real-Ip"), kWhitespace); !real.empty()) {
    return std::string(real);
  }
  return std::string(HostOf(request.remoteAddress));
}

}  // namespace

std::optional<IpAddress> ParseIpAddress(std::string_view text) {
  if (text.empty()) return std::nullopt;
  const std::optional<core::HostPortText> split = core::SplitHostPort(text);
  if (!split) return std::nullopt;
  if (split->bracketed) return ParseHostOf(*split, true);
  if (split->hasPort && split->host.find(':') == std::string_view::npos)
    return ParseHostOf(*split, false);  // "v4:port"
  // A bare IPv6 address has colons of its own, so the whole text is parsed and the split is
  // ignored.
  return ParsePlain(text);
}

std::optional<IpAddress> PeerAddress(std::string_view remoteAddress) {
  // A link-local peer carries its zone ("[fe80::1%eth0]:port"); the address is the client.
  const std::size_t zone = remoteAddress.find('%');
  if (zone == std::string_view::npos) return ParseIpAddress(remoteAddress);
  const std::size_t close = remoteAddress.find(']', zone);
  if (close == std::string_view::npos) return std::nullopt;
  std::string unzoned(remoteAddress.substr(0, zone));
  unzoned += remoteAddress.substr(close);
  return ParseIpAddress(unzoned);
}

bool AddressSet::Parse(std::string_view list, AddressSet& out, std::string* bad) {
  // Filled aside and moved to out at the end, so a bad entry leaves the caller's set as it was.
  // Blank entries are skipped, and an empty list gives an empty set.
  AddressSet parsed;
  while (true) {
    const std::size_t comma = list.find(',');
    const std::string_view entry = core::Trim(list.substr(0, comma), kBlanks);
    if (!entry.empty()) {
      const std::size_t slash = entry.find('/');
      const std::optional<IpAddress> base = ParsePlain(entry.substr(0, slash));
      const unsigned maxPrefix = base && base->is_v4() ? 32 : 128;
      unsigned prefix = maxPrefix;
      if (!base || (slash != std::string_view::npos && !ParseNumber(entry.substr(slash + 1), maxPrefix, prefix))) {
        if (bad != nullptr) *bad = std::string(entry);
        return false;
      }
      // The base is masked here because Contains compares it with a masked address; left as
      // written, an entry with bits set past its prefix would match nothing.
      parsed.ranges_.push_back(Range{Masked(*base, prefix), prefix});
    }
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  out = std::move(parsed);
  return true;
}

bool AddressSet::Contains(const IpAddress& address) const {
  const IpAddress plain = core::Unmapped(address);
  for (const Range& range : ranges_) {
    if (range.base.is_v4() != plain.is_v4()) continue;
    if (Masked(plain, range.prefix) == range.base) return true;
  }
  return false;
}

IpAddress WalkForwarded(const IpAddress& peer, std::string_view forwardedFor, std::string_view realIp,
                        const AddressSet& trusted) {
  // The headers count only when a trusted proxy delivered the request; otherwise they are ignored.
  if (!trusted.Contains(peer)) return peer;
  if (!core::Trim(forwardedFor, kBlanks).empty()) {
    IpAddress last = peer;
    // Goes from right to left, nearest hop first, and stops at the first address outside the
    // trusted set. For "a, b, c" with c trusted and b not, the answer is b, and a is not looked
    // at.
    while (true) {
      const std::size_t comma = forwardedFor.rfind(',');
      const std::string_view entry =
          core::Trim(comma == std::string_view::npos ? forwardedFor : forwardedFor.substr(comma + 1), kBlanks);
      const std::optional<IpAddress> hop = ParseIpAddress(entry);
      // An unreadable or empty entry ends the walk at the last trusted hop, and nothing further
      // left is considered.
      if (!hop) return last;
      if (!trusted.Contains(*hop)) return *hop;
      last = *hop;
      if (comma == std::string_view::npos) return last;
      forwardedFor = forwardedFor.substr(0, comma);
    }
  }
  // Reached only when forwardedFor is blank; a realIp that does not parse leaves the peer.
  if (const std::optional<IpAddress> real = ParseIpAddress(core::Trim(realIp, kBlanks))) return *real;
  return peer;
}

IpAddress ForwardedClient(const IpAddress& peer, const Headers& headers, const AddressSet& trusted) {
  return WalkForwarded(peer, JoinedHeader(headers, "X-Forwarded-For"), LastHeader(headers, "X-Real-Ip"), trusted);
}

std::string ClientAddress(const Context& c, const ClientRule& rule) {
  const Request& request = c.Request();
  // A missing set and an empty one differ: without a set withoutProxies decides, while an empty
  // set trusts nobody and gives the peer.
  if (!rule.trustedProxies) {
    return rule.withoutProxies == WithoutProxies::kForwardedHeaders ? ForwardedAsSent(request) : PeerText(request);
  }
  const std::optional<IpAddress> peer = PeerAddress(request.remoteAddress);
  if (!peer) return {};
  return ForwardedClient(*peer, request.headers, *rule.trustedProxies).to_string();
}

std::string ClientGroup(std::string_view address) {
  const std::optional<IpAddress> parsed = ParsePlain(address);
  // IPv6 addresses that share their first 64 bits give the same group; IPv4 addresses, and text
  // that ParsePlain refuses, come back unchanged.
  if (!parsed || !parsed->is_v6()) return std::string(address);
  return Masked(*parsed, 64).to_string() + "/64";
}

}  // namespace web
