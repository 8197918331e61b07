/*
 * Reads the store into one document, closes the store, and prints only after the whole read
 * succeeded, so a failed read leaves no partial JSON on standard output.
 */
#include "ctl/export_command.hpp"

#include "ctl/commands.hpp"
#include "ctl/store.hpp"
#include "dao/ini_tool.hpp"
#include "logging/logging.hpp"
#include "server/export.hpp"

namespace ctl {

int Export(const Settings& settings, bool withContacts) {
  if (!OpenStore(settings)) return kFinding;
  message::ExportDocument document;
  const server::ExportOptions options{dao::ini::HasHeader(settings.lines, "links"), withContacts};
  const core::Error error = sql::RunSync(server::ReadExport(options, document));
  // Comes before the error test so that both outcomes close the store.
  CloseStore();
  if (error) {
    logging::WriteAll(2, "export: the tables cannot be read: " + error.Message() + "\n");
    return kFinding;
  }
  logging::Stdout(server::ExportText(document));
  return kSuccess;
}

}  // namespace ctl
