// Who the client of a request is, on arbitrary proxy lists, peers and
// headers. The input is NUL-separated: a mode byte, the trusted_proxies
// value, the peer as the transport writes it, then header fields
// "name:value". Mode bit 0 leaves trusted_proxies absent; bit 1 believes no
// header while it is absent.
//
// With trusted proxies the answer is empty when the peer cannot be read, the
// peer itself when it is not trusted, else an address in its canonical text
// that the peer, an X-Forwarded-For entry or X-Real-Ip named. An untrusted
// answer cannot be moved by anything a client writes to the left of the
// chain, the letter case of header names never matters, and the order of the
// list's entries neither. A malformed list names an entry it holds. Without
// proxies the answer is the peer, or a trimmed piece of what was sent.
// An IPv6 client's group covers its whole /64.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "settings/server_section.hpp"
#include "web/client_address.hpp"
#include "web/context.hpp"

namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;

[[noreturn]] void fault(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::abort();
}

std::string_view nextPart(std::string_view& rest) {
  const std::size_t end = rest.find('\0');
  const std::string_view part = rest.substr(0, end);
  rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
  return part;
}

Fields readFields(std::string_view rest) {
  Fields fields;
  while (!rest.empty()) {
    const std::string_view field = nextPart(rest);
    const std::size_t colon = field.find(':');
    if (colon == std::string_view::npos) continue;
    fields.emplace_back(field.substr(0, colon), field.substr(colon + 1));
  }
  return fields;
}

std::string clientOf(std::string_view peer, const Fields& fields, const web::ClientRule& rule) {
  web::Request request;
  request.method = "GET";
  request.target.assign(1, '/');
  request.remoteAddress = peer;
  for (const auto& [name, value] : fields) request.headers.Add(name, value);
  web::Context ctx;
  ctx.Reset(std::move(request), nullptr, 200);
  return web::ClientAddress(ctx, rule);
}

bool isFoldedName(std::string_view name, std::string_view folded) {
  if (name.size() != folded.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != folded[i]) return false;
  }
  return true;
}

std::string_view trimBlanks(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Every address the peer, the X-Forwarded-For entries and X-Real-Ip name.
std::vector<core::IpAddress> namedAddresses(const core::IpAddress& peer, const Fields& fields) {
  std::vector<core::IpAddress> named{peer};
  for (const auto& [name, value] : fields) {
    std::string_view rest = value;
    const bool list = isFoldedName(name, "x-forwarded-for");
    if (!list && !isFoldedName(name, "x-real-ip")) continue;
    while (true) {
      const std::size_t comma = list ? rest.find(',') : std::string_view::npos;
      if (const auto address = web::ParseIpAddress(trimBlanks(rest.substr(0, comma)))) named.push_back(*address);
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
  }
  return named;
}

bool forwardedChainIsBlank(const Fields& fields) {
  for (const auto& [name, value] : fields) {
    if (isFoldedName(name, "x-forwarded-for") && !trimBlanks(value).empty()) return false;
  }
  return true;
}

Fields withFoldedNames(Fields fields, bool upper) {
  for (auto& field : fields) {
    for (char& c : field.first) {
      if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return fields;
}

std::string reversedList(std::string_view list) {
  std::string reversed;
  while (true) {
    const std::size_t comma = list.rfind(',');
    reversed += comma == std::string_view::npos ? list : list.substr(comma + 1);
    if (comma == std::string_view::npos) return reversed;
    reversed += ',';
    list = list.substr(0, comma);
  }
}

void checkGroup(const std::string& client) {
  const std::optional<core::IpAddress> address = web::ParseIpAddress(client);
  if (!address || !address->is_v6()) return;
  auto bytes = address->to_v6().to_bytes();
  for (std::size_t i = 8; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(~bytes[i]);
  const std::string neighbour = boost::asio::ip::address_v6(bytes).to_string();
  const std::string group = web::ClientGroup(client);
  if (group.size() < 3 || group.substr(group.size() - 3) != "/64") fault("group of " + client + ": " + group);
  if (web::ClientGroup(neighbour) != group) fault(client + " and " + neighbour + " fall in different groups");
}

void checkTrusted(std::string_view list, std::string_view peer, const Fields& fields, const core::AddressSet& trusted) {
  const web::ClientRule rule{trusted, web::WithoutProxies::kForwardedHeaders};
  const std::string client = clientOf(peer, fields, rule);
  const std::optional<core::IpAddress> peerAddress = web::PeerAddress(peer);
  if (!peerAddress) {
    if (!client.empty()) fault("an unreadable peer gave " + client);
    return;
  }
  if (!trusted.Contains(*peerAddress)) {
    if (client != peerAddress->to_string()) fault("an untrusted peer gave " + client);
    return;
  }
  const std::optional<core::IpAddress> address = web::ParseIpAddress(client);
  if (!address || address->to_string() != client) fault("not an address in canonical text: " + client);
  bool named = false;
  for (const core::IpAddress& candidate : namedAddresses(*peerAddress, fields)) named = named || candidate == *address;
  if (!named) fault("nobody named " + client);

  for (const bool upper : {false, true}) {
    if (clientOf(peer, withFoldedNames(fields, upper), rule) != client) fault("header case moved " + client);
  }
  core::AddressSet reversed;
  if (!core::AddressSet::Parse(reversedList(list), reversed)) fault("the reversed list did not parse");
  if (clientOf(peer, fields, web::ClientRule{reversed, web::WithoutProxies::kForwardedHeaders}) != client) {
    fault("the order of the list moved " + client);
  }
  if (!trusted.Contains(*address) && !forwardedChainIsBlank(fields)) {
    Fields spoofed = fields;
    spoofed.insert(spoofed.begin(), {"X-Forwarded-For", "198.51.100.9, " + std::string(list)});
    if (clientOf(peer, spoofed, rule) != client) fault("a spoofed first entry moved " + client);
  }
  checkGroup(client);
}

void checkWithoutProxies(std::string_view peer, const Fields& fields, web::WithoutProxies without) {
  const std::string client = clientOf(peer, fields, web::ClientRule{std::nullopt, without});
  if (without == web::WithoutProxies::kPeer) {
    const std::optional<core::IpAddress> address = web::PeerAddress(peer);
    if (client != (address ? address->to_string() : std::string())) fault("the peer rule gave " + client);
    return;
  }
  // The transport writes the peer; only what a client sends is trimmed here.
  if (client.empty() || peer.find(client) != std::string_view::npos) return;
  if (client.find_first_of(" \t\r\n") == 0 || client.find_last_of(" \t\r\n") == client.size() - 1) {
    fault("untrimmed client [" + client + "]");
  }
  bool sent = false;
  for (const auto& field : fields) sent = sent || field.second.find(client) != std::string::npos;
  if (!sent) fault("nobody sent " + client);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  const std::string_view mode = nextPart(rest);
  const std::string_view list = nextPart(rest);
  const std::string_view peer = nextPart(rest);
  const Fields fields = readFields(rest);
  const unsigned bits = mode.empty() ? 0u : static_cast<unsigned char>(mode.front());

  settings::serverStruct server;
  if ((bits & 1u) == 0) server.TrustedProxies = list;
  std::optional<core::AddressSet> trusted;
  std::string bad;
  if (!settings::ParseTrustedProxies(server, trusted, &bad)) {
    if (bad.empty() || list.find(bad) == std::string_view::npos)
      fault("the bad entry [" + bad + "] is not in the list");
    return 0;
  }
  if (trusted) {
    checkTrusted(list, peer, fields, *trusted);
  } else {
    checkWithoutProxies(peer, fields,
                        (bits & 2u) ? web::WithoutProxies::kPeer : web::WithoutProxies::kForwardedHeaders);
  }
  return 0;
}
