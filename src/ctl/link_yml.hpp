#pragma once

// The link list of static-site blog themes: a YAML list of groups, each with
// a class_name and a link_list of entries with name, link, avatar and descr.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ctl/import_entries.hpp"
#include "ctl/settings_file.hpp"
#include "message/export.hpp"

namespace ctl {

// An entry of the list as a shown link (status 2), with its place in the
// list (1-based).
struct LinkYmlEntry {
  std::size_t group = 0;
  std::size_t entry = 0;
  message::LinkEntry link;
};

// One group of the list: its class_name ("" for none: its links belong to
// no group) and its class_desc when it has one.
struct LinkYmlGroup {
  std::string name;
  std::optional<std::string> description;
};

struct LinkYml {
  std::vector<LinkYmlGroup> groups;  // group n of the entries is groups[n - 1]
  std::vector<LinkYmlEntry> entries;
  Findings groupRefusals;  // a class_name or class_desc that is no UTF-8 text
};

// The list's groups and entries in their order; every entry that is not of
// the layout, and a file that is no YAML, is one line of `refusals` (naming
// the entry, or the line of the file). True when there is none.
bool ReadLinkYml(std::string_view text, LinkYml& list, Findings& refusals);

// Checks the entries as an import checks a document's links, naming each by
// its group and entry; true when none is refused.
bool CheckLinkYml(const LinkYml& list, ImportRows& rows, Findings& refusals);

// The list's named groups, in its order, as the groups of `rows`, and each
// entry's link placed in its group at its place there (an entry of a group
// without a name out of every group); a group that cannot be stored, or
// that has the name of one before it, is one line of `refusals`.
bool PlaceLinkYml(const LinkYml& list, ImportRows& rows, Findings& refusals);

// The groups with a name and the entries in one, counted.
struct LinkYmlGroupCount {
  std::size_t groups = 0;
  std::size_t places = 0;
};
LinkYmlGroupCount CountLinkYmlGroups(const LinkYml& list);

}  // namespace ctl
