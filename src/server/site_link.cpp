#include "server/site_link.hpp"

#include "core/ascii_case.hpp"
#include "core/host_port.hpp"
#include "core/url_scheme.hpp"

namespace server {

namespace {

constexpr std::string_view kSchemeEnd = "://";

// The parts of a link with a scheme: scheme://userinfo@host:port/rest.
struct linkParts {
  std::string scheme;    // lower case
  std::string userHost;  // "userinfo@" as sent, the host in lower case
  std::string port;      // without ":"; empty when none was written
  bool hasPort = false;
  std::string rest;  // from the first "/", "?" or "#" after the authority
};

std::string_view defaultPort(std::string_view scheme) {
  if (scheme == "http") return "80";
  if (scheme == "https") return "443";
  return {};
}

// ":port", as it follows the host.
std::string portSuffix(std::string_view port) { return std::string(1, ':').append(port); }

// The link with "http://" before it when it names no scheme.
std::string withScheme(std::string_view link) {
  if (core::StartsWithScheme(link)) return std::string(link);
  return "http://" + std::string(link);
}

linkParts splitLink(std::string_view link) {
  linkParts parts;
  const std::size_t schemeEnd = link.find(kSchemeEnd);
  parts.scheme = core::AsciiLowered(link.substr(0, schemeEnd));
  link.remove_prefix(schemeEnd + kSchemeEnd.size());
  const std::size_t authorityEnd = link.find_first_of("/?#");
  std::string_view authority = link.substr(0, authorityEnd);
  parts.rest = authorityEnd == std::string_view::npos ? "" : std::string(link.substr(authorityEnd));

  const std::size_t at = authority.rfind('@');
  const std::string_view userinfo = at == std::string_view::npos ? "" : authority.substr(0, at + 1);
  std::string_view hostPort = authority.substr(userinfo.size());
  // The host keeps an IPv6 literal's brackets. An authority that does not
  // split cleanly (an unclosed "[", a port with ":" or "]" in it) is all host.
  const std::optional<core::HostPortText> split = core::SplitHostPort(hostPort);
  if (split && split->hasPort && split->port.find_first_of(":]") == std::string_view::npos) {
    parts.hasPort = true;
    parts.port = std::string(split->port);
    hostPort.remove_suffix(split->port.size() + 1);
  }
  parts.userHost = std::string(userinfo) + core::AsciiLowered(hostPort);
  return parts;
}

}  // namespace

std::string NormaliseSiteLink(std::string_view link) {
  linkParts parts = splitLink(withScheme(link));
  if (parts.hasPort && parts.port == defaultPort(parts.scheme) && !parts.port.empty()) parts.hasPort = false;
  if (!parts.rest.empty() && parts.rest.back() == '/') parts.rest.pop_back();
  std::string out = parts.scheme;
  out += kSchemeEnd;
  out += parts.userHost;
  if (parts.hasPort) out += portSuffix(parts.port);
  out += parts.rest;
  return out;
}

std::vector<std::string> SiteLinkSpellings(std::string_view normalised) {
  const linkParts parts = splitLink(withScheme(normalised));
  std::vector<std::string> prefixes{parts.scheme + std::string(kSchemeEnd)};
  if (parts.scheme == "http") prefixes.emplace_back();
  std::vector<std::string> ports{parts.hasPort ? portSuffix(parts.port) : ""};
  if (!parts.hasPort && !defaultPort(parts.scheme).empty()) ports.push_back(portSuffix(defaultPort(parts.scheme)));

  std::vector<std::string> spellings;
  for (const std::string& prefix : prefixes) {
    for (const std::string& port : ports) {
      const std::string base = prefix + parts.userHost + port + parts.rest;
      spellings.push_back(base);
      spellings.push_back(base + "/");
    }
  }
  return spellings;
}

}  // namespace server
