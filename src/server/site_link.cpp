#include "server/site_link.hpp"

#include <cctype>

namespace server {

namespace {

constexpr std::string_view kSchemeEnd = "://";

// The parts of a link with a scheme: scheme://userinfo@host:port/rest.
struct LinkParts {
  std::string scheme;    // lower case
  std::string userHost;  // "userinfo@" as sent, the host in lower case
  std::string port;      // without ":"; empty when none was written
  bool hasPort = false;
  std::string rest;  // from the first "/", "?" or "#" after the authority
};

std::string LowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool IsSchemeName(std::string_view text) {
  if (text.empty() || !std::isalpha(static_cast<unsigned char>(text.front()))) return false;
  for (const char c : text) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

std::string_view DefaultPort(std::string_view scheme) {
  if (scheme == "http") return "80";
  if (scheme == "https") return "443";
  return {};
}

// The link with "http://" before it when it names no scheme.
std::string WithScheme(std::string_view link) {
  const std::size_t end = link.find(kSchemeEnd);
  if (end != std::string_view::npos && IsSchemeName(link.substr(0, end))) return std::string(link);
  return "http://" + std::string(link);
}

LinkParts Split(std::string_view link) {
  LinkParts parts;
  const std::size_t schemeEnd = link.find(kSchemeEnd);
  parts.scheme = LowerAscii(link.substr(0, schemeEnd));
  link.remove_prefix(schemeEnd + kSchemeEnd.size());
  const std::size_t authorityEnd = link.find_first_of("/?#");
  std::string_view authority = link.substr(0, authorityEnd);
  parts.rest = authorityEnd == std::string_view::npos ? "" : std::string(link.substr(authorityEnd));

  const std::size_t at = authority.rfind('@');
  const std::string_view userinfo = at == std::string_view::npos ? "" : authority.substr(0, at + 1);
  std::string_view hostPort = authority.substr(userinfo.size());
  // The port follows the last ":" outside an IPv6 literal's brackets.
  const std::size_t close = hostPort.rfind(']');
  const std::size_t colon = hostPort.rfind(':');
  if (colon != std::string_view::npos && (close == std::string_view::npos || colon > close)) {
    parts.hasPort = true;
    parts.port = std::string(hostPort.substr(colon + 1));
    hostPort = hostPort.substr(0, colon);
  }
  parts.userHost = std::string(userinfo) + LowerAscii(hostPort);
  return parts;
}

}  // namespace

std::string NormaliseSiteLink(std::string_view link) {
  LinkParts parts = Split(WithScheme(link));
  if (parts.hasPort && parts.port == DefaultPort(parts.scheme) && !parts.port.empty()) parts.hasPort = false;
  if (!parts.rest.empty() && parts.rest.back() == '/') parts.rest.pop_back();
  std::string out = parts.scheme + std::string(kSchemeEnd) + parts.userHost;
  if (parts.hasPort) out += ":" + parts.port;
  return out + parts.rest;
}

std::vector<std::string> SiteLinkSpellings(std::string_view normalised) {
  const LinkParts parts = Split(WithScheme(normalised));
  std::vector<std::string> prefixes{parts.scheme + std::string(kSchemeEnd)};
  if (parts.scheme == "http") prefixes.emplace_back();
  std::vector<std::string> ports{parts.hasPort ? ":" + parts.port : ""};
  if (!parts.hasPort && !DefaultPort(parts.scheme).empty())
    ports.push_back(":" + std::string(DefaultPort(parts.scheme)));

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
