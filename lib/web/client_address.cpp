#include "web/client_address.hpp"

#include "core/host_port.hpp"
#include "core/trim.hpp"
#include "web/context.hpp"
#include "web/message.hpp"

namespace web {

namespace {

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

// The host of "[v6]:port", "[v6]" or "v4:port" as an address of the family
// asked for, when the port written (if any) is a port.
std::optional<core::IpAddress> ParseHostOf(const core::HostPortText& split, bool v6) {
  if (split.hasPort && !core::ParsePort(split.port)) return std::nullopt;
  std::optional<core::IpAddress> address = core::ParsePlainAddress(split.host);
  if (!address || address->is_v6() != v6) return std::nullopt;
  return address;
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
  const std::optional<core::IpAddress> peer = PeerAddress(request.remoteAddress);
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

std::optional<core::IpAddress> ParseIpAddress(std::string_view text) {
  if (text.empty()) return std::nullopt;
  const std::optional<core::HostPortText> split = core::SplitHostPort(text);
  if (!split) return std::nullopt;
  if (split->bracketed) return ParseHostOf(*split, true);
  if (split->hasPort && split->host.find(':') == std::string_view::npos)
    return ParseHostOf(*split, false);  // "v4:port"
  return core::ParsePlainAddress(text);
}

std::optional<core::IpAddress> PeerAddress(std::string_view remoteAddress) {
  // A link-local peer carries its zone ("[fe80::1%eth0]:port"); the address is the client.
  const std::size_t zone = remoteAddress.find('%');
  if (zone == std::string_view::npos) return ParseIpAddress(remoteAddress);
  const std::size_t close = remoteAddress.find(']', zone);
  if (close == std::string_view::npos) return std::nullopt;
  std::string unzoned(remoteAddress.substr(0, zone));
  unzoned += remoteAddress.substr(close);
  return ParseIpAddress(unzoned);
}

core::IpAddress WalkForwarded(const core::IpAddress& peer, std::string_view forwardedFor, std::string_view realIp,
                              const core::AddressSet& trusted) {
  if (!trusted.Contains(peer)) return peer;
  if (!core::Trim(forwardedFor, kBlanks).empty()) {
    core::IpAddress last = peer;
    while (true) {
      const std::size_t comma = forwardedFor.rfind(',');
      const std::string_view entry =
          core::Trim(comma == std::string_view::npos ? forwardedFor : forwardedFor.substr(comma + 1), kBlanks);
      const std::optional<core::IpAddress> hop = ParseIpAddress(entry);
      if (!hop) return last;
      if (!trusted.Contains(*hop)) return *hop;
      last = *hop;
      if (comma == std::string_view::npos) return last;
      forwardedFor = forwardedFor.substr(0, comma);
    }
  }
  if (const std::optional<core::IpAddress> real = ParseIpAddress(core::Trim(realIp, kBlanks))) return *real;
  return peer;
}

core::IpAddress ForwardedClient(const core::IpAddress& peer, const Headers& headers, const core::AddressSet& trusted) {
  return WalkForwarded(peer, JoinedHeader(headers, "X-Forwarded-For"), LastHeader(headers, "X-Real-Ip"), trusted);
}

std::string ClientAddress(const Context& c, const ClientRule& rule) {
  const Request& request = c.Request();
  if (!rule.trustedProxies) {
    return rule.withoutProxies == WithoutProxies::kForwardedHeaders ? ForwardedAsSent(request) : PeerText(request);
  }
  const std::optional<core::IpAddress> peer = PeerAddress(request.remoteAddress);
  if (!peer) return {};
  return ForwardedClient(*peer, request.headers, *rule.trustedProxies).to_string();
}

std::string ClientGroup(std::string_view address) {
  const std::optional<core::IpAddress> parsed = core::ParsePlainAddress(address);
  if (!parsed || !parsed->is_v6()) return std::string(address);
  return core::Masked(*parsed, 64).to_string() + "/64";
}

}  // namespace web
