/*
 * Reads the export and returns its text, or none on failure without passing the error on.
 */
#include "server/export_logic.hpp"

namespace server {

core::Awaitable<std::optional<std::string>> ExportLogic(ExportOptions options) {
  message::ExportDocument document;
  if (core::Error error = co_await ReadExport(options, document)) co_return std::nullopt;
  co_return ExportText(document);
}

}  // namespace server
