// The settings file parser on arbitrary file contents, from memory: the
// input is split into lines as the file reader splits them and applied to
// every section the server reads; the proxy list found is parsed, and the
// input, as an X-Forwarded-For chain, walked through it.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "settings/guard_section.hpp"
#include "dao/ini_tool.hpp"
#include "dao/init.hpp"
#include "settings/links_section.hpp"
#include "settings/notify_section.hpp"
#include "settings/server_section.hpp"
#include "web/client_address.hpp"

namespace {

// Each line keeps its line feed; text after the last line feed is dropped.
std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  for (std::size_t end; (end = text.find('\n')) != std::string_view::npos;) {
    lines.emplace_back(text.substr(0, end + 1));
    text.remove_prefix(end + 1);
  }
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> lines = SplitLines({reinterpret_cast<const char*>(data), size});
  dao::mysqlStruct mysql;
  (void)dao::FillFromLines(lines, "mysql", mysql);
  dao::adminStruct admin;
  (void)dao::FillFromLines(lines, "admin", admin);
  settings::guardStruct guard;
  if (!dao::FillFromLines(lines, "guard", guard)) (void)settings::GuardSettingsProblem(guard);
  settings::linksStruct links;
  if (!dao::FillFromLines(lines, "links", links)) (void)settings::LinksSettingsProblem(links);
  settings::notifyStruct notify;
  if (!dao::FillFromLines(lines, "notify", notify)) (void)settings::NotifySettingsProblem(notify);
  settings::serverStruct server;
  if (!dao::FillFromLines<dao::FieldKinds::kInteger>(lines, "server", server))
    (void)settings::CheckServerBounds(server);
  std::optional<core::AddressSet> trusted;
  if (!dao::FillFromLines<dao::FieldKinds::kText>(lines, "server", server) &&
      settings::ParseTrustedProxies(server, trusted) && trusted) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const core::IpAddress peer = web::ParseIpAddress("127.0.0.1").value();
    (void)web::WalkForwarded(peer, text, text, *trusted);
    (void)web::ClientGroup(text);
  }
  return 0;
}
