#pragma once

// What an import of the export document changes: each entry, checked first,
// matched one to one with a stored row (tags by name, links by their
// normalised siteLink), so that importing the same document again changes
// nothing. Rows the document does not name are left alone, and so is a
// stored check or address that the document's link does not carry. The plan
// keeps one small change per entry, never the entry itself.

#include <compare>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ctl/import_entries.hpp"
#include "dao/export.hpp"
#include "dao/link_group_rows.hpp"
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
  kPlaceValue = 1 << 7,  // its group or its position there
};

// The values of a stored group that an entry changes, as bits.
enum GroupValue : std::uint8_t {
  kDescriptionValue = 1 << 0,
  kShownValue = 1 << 1,
  kPositionValue = 1 << 2,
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
  std::uint8_t values = 0;  // LinkValue (GroupValue) bits
  std::int64_t storedID = 0;
};

// A row the plan names: a stored one by its id, or one the import adds, by
// its entry's index.
struct RowRef {
  bool added = false;
  std::int64_t value = 0;

  auto operator<=>(const RowRef&) const = default;
};

// A link's place to write once the rows it names are.
struct PlaceChange {
  RowRef link;
  RowRef group;
  std::int64_t position = 0;
};

// The stored groups and places, and which of them the entries' groups are.
struct StoredGroups {
  std::vector<dao::LinkGroup> groups;  // by position, then id
  std::vector<dao::LinkPlace> places;  // by group, position, then link id
  // For each of the entries' groups, the id of the stored group of its
  // name (0: none), as the database compares names.
  std::vector<std::int64_t> matches;
};

struct ImportPlan {
  std::vector<EntryChange> tags;    // one per tag entry, in their order
  std::vector<EntryChange> groups;  // one per group of the entries, in their order
  std::vector<EntryChange> links;   // one per link entry, in their order
  // Each of the entries' groups' position once written; the stored groups
  // that the entries do not name and that move, with their new position.
  std::vector<std::int64_t> groupPositions;
  std::vector<std::pair<std::int64_t, std::int64_t>> movedGroups;
  std::vector<PlaceChange> places;     // the places that change, links moved along included
  std::vector<std::int64_t> unplaced;  // stored links taken out of their group
  std::size_t unchanged = 0;
  std::vector<std::string> lines;  // one per changed entry

  bool Empty() const { return lines.empty(); }
};

ImportPlan MakePlan(const ImportEntries& wanted, const std::vector<dao::Tag>& storedTags,
                    const std::vector<dao::ExportLinkRow>& storedLinks, const StoredGroups& storedGroups = {});

}  // namespace ctl
