#pragma once

#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/instant.hpp"
#include "dao/export.hpp"
#include "dao/link_group_rows.hpp"
#include "dao/table.hpp"
#include "message/export.hpp"
#include "sql/sql.hpp"

namespace server {

// The document of these rows at `now`: tags by name, then time; links by
// siteLink, then the rest of their entry (byte order). A link's check is
// written when the row has one, its address when the row has one.
// With `groups`, the document carries them in their order and each link
// its group and position.
struct GroupRows {
  std::vector<dao::LinkGroup> groups;  // by position, then id
  std::vector<dao::LinkPlace> places;
};
message::ExportDocument MakeExportDocument(const std::vector<dao::Tag>& tags,
                                           const std::vector<dao::ExportLinkRow>& links, core::Instant now,
                                           const GroupRows* groups = nullptr);

// The document as one line of JSON, with its line feed.
std::string ExportText(const message::ExportDocument& document);

// What the document holds besides the tags and links.
struct ExportOptions {
  bool checks = false;    // the links' last checks (the link checker is on)
  bool contacts = false;  // the applicants' addresses
  bool groups = false;    // the groups and each link's place ([public] is on)
};

// The document of every tag and link in the stores, at this time, read in
// one transaction (so that it is one state of the stores).
core::Awaitable<core::Error> ReadExport(const ExportOptions& options, message::ExportDocument& document);

}  // namespace server
