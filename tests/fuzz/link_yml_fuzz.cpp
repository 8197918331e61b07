// The import's reading of a theme's link list (YAML), on arbitrary bytes: it
// succeeds exactly when it names no refusal; the links accepted are shown
// links, each with its place in the list, each one the application accepts;
// exported and read back as a document they give the same text; and planned
// against the rows they would store they change nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "check/friendship.hpp"
#include "ctl/import_plan.hpp"
#include "ctl/link_yml.hpp"
#include "message/friendship.hpp"
#include "server/export.hpp"

namespace {

std::string exportOf(const ctl::ImportRows& rows) {
  return server::ExportText(server::MakeExportDocument(rows.tags, rows.links, core::Instant{1593781387, 0}));
}

std::vector<dao::ExportLinkRow> stored(std::vector<dao::ExportLinkRow> links) {
  for (std::size_t i = 0; i < links.size(); ++i) links[i].Health.Link.ID = static_cast<std::int64_t>(i) + 1;
  return links;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  ctl::LinkYml list;
  const std::vector<ctl::LinkYmlEntry>& entries = list.entries;
  ctl::Findings refusals;
  const bool read = ctl::ReadLinkYml(text, list, refusals);
  if (read != refusals.empty()) std::abort();
  if (!read) return 0;
  for (const ctl::LinkYmlEntry& entry : entries) {
    if (entry.link.Status != message::FriendStatusShown || entry.group == 0 || entry.entry == 0) std::abort();
  }
  ctl::ImportRows rows;
  if (!ctl::CheckLinkYml(list, rows, refusals)) {
    if (refusals.empty()) std::abort();
    return 0;
  }
  if (rows.links.size() != entries.size() || !rows.tags.empty()) std::abort();

  const std::string first = exportOf(rows);
  ctl::ImportRows again;
  if (!ctl::ReadDocument(first, again, refusals) || exportOf(again) != first) std::abort();
  const ctl::ImportPlan repeat = ctl::MakePlan(ctl::RowEntries(again), {}, stored(again.links));
  if (!repeat.Empty() || repeat.unchanged != again.links.size()) std::abort();
  return 0;
}
