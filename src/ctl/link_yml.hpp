#pragma once

// The link list of static-site blog themes: a YAML list of groups, each with
// a class_name and a link_list of entries with name, link, avatar and descr.

#include <string_view>

#include "message/export.hpp"
#include "ctl/settings_file.hpp"

namespace ctl {

// The list's entries as shown links (status 2) of a document without tags;
// every entry that is not of the layout is one line of `refusals` (naming the
// entry, never its value). True when there is none.
bool ReadLinkYml(std::string_view text, message::ExportDocument& document, Findings& refusals);

}  // namespace ctl
