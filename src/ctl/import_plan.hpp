#pragma once

// What an import of the export document changes: every value checked first,
// then each entry matched one to one with a stored row (tags by name, links
// by their normalised siteLink), so that importing the same document again
// changes nothing. Rows the document does not name are left alone.

#include <string>
#include <string_view>
#include <vector>

#include "message/export.hpp"
#include "ctl/settings_file.hpp"
#include "dao/table.hpp"

namespace ctl {

// The document's entries as rows (ids 0), checked.
struct ImportRows {
  std::vector<dao::Tag> tags;
  std::vector<dao::FriendShipLink> links;
};

// Decodes and checks `text`; every refused value is one line of `refusals`
// (which names the entry, never its value). True when there is none.
bool ReadDocument(std::string_view text, ImportRows& rows, Findings& refusals);

// Checks the entries of a decoded document.
bool CheckEntries(const message::ExportDocument& document, ImportRows& rows, Findings& refusals);

struct ImportPlan {
  std::vector<dao::Tag> addTags;
  std::vector<dao::Tag> retimeTags;  // stored ids with the document's create_time
  std::vector<dao::FriendShipLink> addLinks;
  std::vector<dao::FriendShipLink> updateLinks;  // stored ids with the document's fields
  std::size_t unchanged = 0;
  std::vector<std::string> lines;  // one per change

  bool Empty() const { return addTags.empty() && retimeTags.empty() && addLinks.empty() && updateLinks.empty(); }
};

ImportPlan MakePlan(const ImportRows& wanted, const std::vector<dao::Tag>& storedTags,
                    const std::vector<dao::FriendShipLink>& storedLinks);

}  // namespace ctl
