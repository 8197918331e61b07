#pragma once

// What an import of the export document changes: each entry, checked first,
// matched one to one with a stored row (tags by name, links by their
// normalised siteLink), so that importing the same document again changes
// nothing. Rows the document does not name are left alone, and so is a
// stored check or address that the document's link does not carry. The plan
// keeps one small change per entry, never the entry itself.

#include <cstdint>
#include <string>
#include <vector>

#include "ctl/import_entries.hpp"
#include "dao/export.hpp"
#include "dao/table.hpp"

namespace ctl {

// What of the stored links the plan needs to see: their checks when the
// document carries one, their addresses when it carries one.
dao::LinkReadOptions StoredLinksFor(const EntryCounts& counts);

// The values of a stored link that an entry changes, as bits.
enum LinkValue : std::uint8_t {
  kSiteNameValue = 1 << 0,
  kSiteLinkValue = 1 << 1,
  kImgLinkValue = 1 << 2,
  kIntroValue = 1 << 3,
  kStatusValue = 1 << 4,
  kCheckValue = 1 << 5,
  kEmailValue = 1 << 6,
};
inline constexpr std::uint8_t kLinkColumns =
    kSiteNameValue | kSiteLinkValue | kImgLinkValue | kIntroValue | kStatusValue;

struct EntryChange {
  enum class Kind : std::uint8_t {
    kNone,    // the stored row is the entry already
    kAdd,     // a new row, with the check and address the entry gives
    kUpdate,  // the stored row `storedID` takes the entry's `values` (a tag: its create_time)
  };
  Kind kind = Kind::kNone;
  std::uint8_t values = 0;  // LinkValue bits
  std::int64_t storedID = 0;
};

struct ImportPlan {
  std::vector<EntryChange> tags;   // one per tag entry, in their order
  std::vector<EntryChange> links;  // one per link entry, in their order
  std::size_t unchanged = 0;
  std::vector<std::string> lines;  // one per changed entry

  bool Empty() const { return lines.empty(); }
};

ImportPlan MakePlan(const ImportEntries& wanted, const std::vector<dao::Tag>& storedTags,
                    const std::vector<dao::ExportLinkRow>& storedLinks);

}  // namespace ctl
