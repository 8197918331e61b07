#pragma once

// What an import of the export document changes: every value checked first,
// then each entry matched one to one with a stored row (tags by name, links
// by their normalised siteLink), so that importing the same document again
// changes nothing. Rows the document does not name are left alone, and so is
// a stored check or address that the document's link does not carry.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ctl/settings_file.hpp"
#include "dao/export.hpp"
#include "dao/table.hpp"
#include "message/export.hpp"

namespace ctl {

// The document's entries as rows (ids 0), checked.
struct ImportRows {
  std::vector<dao::Tag> tags;
  std::vector<dao::ExportLinkRow> links;
};

// Decodes and checks `text`; every refused value is one line of `refusals`
// (which names the entry, never its value). True when there is none.
bool ReadDocument(std::string_view text, ImportRows& rows, Findings& refusals);

// Checks the entries of a decoded document.
bool CheckEntries(const message::ExportDocument& document, ImportRows& rows, Findings& refusals);

// What of the stored links the plan needs to see: their checks when the
// document carries one, their addresses when it carries one.
dao::LinkReadOptions StoredLinksFor(const ImportRows& rows);

struct ContactWrite {
  std::int64_t linkID = 0;
  std::string email;
};

struct ImportPlan {
  std::vector<dao::Tag> addTags;
  std::vector<dao::Tag> retimeTags;              // stored ids with the document's create_time
  std::vector<dao::ExportLinkRow> addLinks;      // with the check and address the document gives
  std::vector<dao::FriendShipLink> updateLinks;  // stored ids with the document's fields
  std::vector<dao::LinkHealthRow> writeChecks;   // stored links' ids with the document's check
  std::vector<ContactWrite> writeContacts;       // stored links' ids with the document's address
  std::size_t unchanged = 0;
  std::vector<std::string> lines;  // one per changed entry

  bool Empty() const {
    return addTags.empty() && retimeTags.empty() && addLinks.empty() && updateLinks.empty() && writeChecks.empty() &&
           writeContacts.empty();
  }
};

ImportPlan MakePlan(const ImportRows& wanted, const std::vector<dao::Tag>& storedTags,
                    const std::vector<dao::ExportLinkRow>& storedLinks);

}  // namespace ctl
