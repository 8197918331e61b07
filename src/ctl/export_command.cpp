#include "ctl/export_command.hpp"

#include <fmt/format.h>

#include "ctl/commands.hpp"
#include "ctl/progress.hpp"
#include "ctl/store.hpp"
#include "dao/ini_tool.hpp"
#include "json/writer.hpp"
#include "logging/logging.hpp"
#include "server/export.hpp"

namespace ctl {

namespace {

// How much of the document is gathered before it goes out.
constexpr std::size_t kWriteBytes = 1 << 16;

// The document on standard output, as ExportText writes it, sent out as it
// is made.
void writeDocument(const message::ExportDocument& document) {
  Progress progress("export");
  const std::size_t groups = document.Groups ? document.Groups->size() : 0;
  const std::size_t total = document.Tags.size() + groups + document.Links.size();
  progress.Begin("writing", total, "entries");
  std::size_t written = 0;
  std::string out;
  json::WriteFlushing(out, document, [&](std::string& text) {
    // Called after each entry, and once at the end.
    written = std::min(written + 1, total);
    progress.Advance(written);
    if (text.size() < kWriteBytes) return;
    logging::Stdout(text);
    text.clear();
  });
  out += '\n';
  logging::Stdout(out);
  progress.End();
}

}  // namespace

int Export(const Settings& settings, bool withContacts) {
  if (!OpenStore(settings)) return kFinding;
  message::ExportDocument document;
  const server::ExportOptions options{dao::ini::HasHeader(settings.lines, "links"), withContacts,
                                      dao::ini::HasHeader(settings.lines, "public")};
  const core::Error error = sql::RunSync(server::ReadExport(options, document));
  CloseStore();
  if (error) {
    logging::WriteAll(2, "export: the tables cannot be read: " + error.Message() + "\n");
    return kFinding;
  }
  writeDocument(document);
  logging::WriteAll(2,
                    fmt::format("export: {} tags and {} links written\n", document.Tags.size(), document.Links.size()));
  return kSuccess;
}

}  // namespace ctl
