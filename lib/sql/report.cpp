/*
 * Formats a failed statement's error as one line and writes it to a descriptor, after calling the
 * hook when one is set. Hook and descriptor are globals without a lock, so set them before other
 * threads report.
 */
#include "sql/report.hpp"

#include <fmt/format.h>

#include "core/log_value.hpp"
#include "logging/logging.hpp"

namespace sql {

std::string_view RelativeSource(std::string_view file) {
  // With root "/a/b/", "/a/b/dao/tag.cpp" becomes "dao/tag.cpp"; the final slash keeps
  // "/a/bc/x.cpp" whole.
  constexpr std::string_view root = BRINDLET_SOURCE_ROOT "/";
  if (file.starts_with(root)) file.remove_prefix(root.size());
  return file;
}

namespace {

FailureHook failureHook = nullptr;
int reportDescriptor = 1;

}  // namespace

void SetFailureHook(FailureHook hook) { failureHook = hook; }

void SetReportDescriptor(int fd) { reportDescriptor = fd; }

void Report(const std::source_location& where, const core::Error& error) {
  if (failureHook != nullptr) failureHook(where);
  logging::WriteAll(reportDescriptor,
                    fmt::format("[SQL] {} {}:{} {}\n", logging::Timestamp(), RelativeSource(where.file_name()),
                                where.line(), core::LogValue(error.Message())));
}

}  // namespace sql
