#pragma once

// The link list of static-site blog themes: a YAML list of groups, each with
// a class_name and a link_list of entries with name, link, avatar and descr.

#include <cstddef>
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

// The list's entries in their order; every entry that is not of the layout,
// and a file that is no YAML, is one line of `refusals` (naming the entry,
// or the line of the file). True when there is none.
bool ReadLinkYml(std::string_view text, std::vector<LinkYmlEntry>& entries, Findings& refusals);

// Checks the entries as an import checks a document's links, naming each by
// its group and entry; true when none is refused.
bool CheckLinkYml(const std::vector<LinkYmlEntry>& entries, ImportRows& rows, Findings& refusals);

}  // namespace ctl
