#pragma once

#include <optional>
#include <string>

#include "server/export.hpp"

namespace server {

// The operator's export: the document's text, as the file brindletctl import
// takes; none when the stores could not be read.
core::Awaitable<std::optional<std::string>> ExportLogic(ExportOptions options);

}  // namespace server
