#pragma once

#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/instant.hpp"
#include "dao/table.hpp"
#include "message/export.hpp"
#include "sql/sql.hpp"

namespace server {

// The document of these rows at `now`: tags by name, then time; links by
// siteLink, then their other fields (byte order).
message::ExportDocument MakeExportDocument(const std::vector<dao::Tag>& tags,
                                           const std::vector<dao::FriendShipLink>& links, core::Instant now);

// The document as one line of JSON, with its line feed.
std::string ExportText(const message::ExportDocument& document);

// The document of every tag and link in the stores, at this time.
sql::Awaitable<core::Error> ReadExport(message::ExportDocument& document);

}  // namespace server
