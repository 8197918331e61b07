// The import's reading of an export document, on arbitrary bytes: a document
// accepted holds only values the application accepts; exported again and
// read back it gives the same text; and planned against the rows it would
// store, it changes nothing (the import is idempotent).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "check/friendship.hpp"
#include "check/tag.hpp"
#include "ctl/import_plan.hpp"
#include "server/export.hpp"

namespace {

std::string exportOf(const ctl::ImportRows& rows) {
  return server::ExportText(server::MakeExportDocument(rows.tags, rows.links, core::Instant{1593781387, 0}));
}

std::int64_t& idOf(dao::Tag& tag) { return tag.ID; }
std::int64_t& idOf(dao::ExportLinkRow& link) { return link.Health.Link.ID; }

template <class Row>
std::vector<Row> stored(std::vector<Row> rows) {
  for (std::size_t i = 0; i < rows.size(); ++i) idOf(rows[i]) = static_cast<std::int64_t>(i) + 1;
  return rows;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  ctl::ImportRows rows;
  ctl::Findings refusals;
  const bool accepted = ctl::ReadDocument(text, rows, refusals);
  if (accepted != refusals.empty()) std::abort();
  if (!accepted) return 0;
  for (const dao::Tag& tag : rows.tags) {
    if (!check::IsTagName(tag.Name) || tag.CreateTime.nanos % 1000 != 0) std::abort();
  }
  for (const dao::ExportLinkRow& link : rows.links) {
    if (!check::IsFriendStatus(link.Health.Link.Status)) std::abort();
  }

  const std::string first = exportOf(rows);
  ctl::ImportRows again;
  if (!ctl::ReadDocument(first, again, refusals)) std::abort();
  const std::string second = exportOf(again);
  ctl::ImportRows third;
  if (!ctl::ReadDocument(second, third, refusals) || exportOf(third) != second) std::abort();

  const ctl::RowEntries entries(again);
  const ctl::ImportPlan fresh = ctl::MakePlan(entries, {}, {});
  if (fresh.tags.size() != again.tags.size() || fresh.links.size() != again.links.size() ||
      fresh.lines.size() != again.tags.size() + again.links.size()) {
    std::abort();
  }
  const ctl::ImportPlan repeat = ctl::MakePlan(entries, stored(again.tags), stored(again.links));
  if (!repeat.Empty() || repeat.unchanged != again.tags.size() + again.links.size()) std::abort();
  return 0;
}
