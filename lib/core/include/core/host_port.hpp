#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace core {

// The two halves of "host:port". An IPv6 address goes in brackets
// ("[::1]:80"); `host` is then what stands between them.
struct HostPortText {
  std::string_view host;
  std::string_view port;  // after the ":"; may be empty ("host:")
  bool hasPort = false;   // a ":" stood after the host
  bool bracketed = false;
};

// Splits "host", "host:port", "[v6]" or "[v6]:port". A host that starts with
// "[" ends at the first "]", after which only ":port" may stand; any other
// host ends at the last ":". Nothing is checked beyond that: a host with a
// ":" of its own ("::1:80" splits as "::1" and "80") or a port that is no
// number are the caller's to refuse. nullopt for a "[" without its "]" or
// with anything but ":" after it.
std::optional<HostPortText> SplitHostPort(std::string_view text);

// A port written in decimal: one to five digits and nothing else, at most
// 65535 (0 included: a caller that needs a peer's port refuses it).
std::optional<std::uint16_t> ParsePort(std::string_view text);

}  // namespace core
