/*
 * Ends the process after one line of diagnosis, sent through the registered writer or, when none
 * is set, straight to descriptor 2.
 */
#include "core/exit_diagnostic.hpp"

#include <atomic>
#include <cstdlib>
#include <string>

#include "core/write_all.hpp"

namespace core {

namespace {

std::atomic<void (*)(std::string_view)> diagnosticWriter{nullptr};

}  // namespace

void SetDiagnosticWriter(void (*write)(std::string_view line)) { diagnosticWriter.store(write); }

void ExitWithDiagnostic(std::string_view text) {
  std::string line;
  line.reserve(text.size() + 1);
  // Text and line feed are joined first, so that they go out in one call.
  line += text;
  line += '\n';
  if (auto* write = diagnosticWriter.load()) {
    write(line);
  } else {
    WriteAll(2, line);
  }
  std::exit(2);
}

}  // namespace core
