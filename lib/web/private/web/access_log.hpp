#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "core/instant.hpp"

namespace web {

// One finished request as the access log writes it.
struct AccessEntry {
  core::DateTime finished;  // local wall clock
  int status = 200;
  std::chrono::nanoseconds latency{0};
  std::string_view clientIP;
  std::string_view method;
  std::string_view path;      // decoded path
  std::string_view rawQuery;  // without "?"
  const std::vector<std::string>* errors = nullptr;
};

// "2020/07/15 - 21:03:07".
std::string FormatLogTime(const core::DateTime& at);

// A duration as "850ns", "12.5µs", "1.234567ms", "1.5s", "1m30s", "1h2m3s";
// from one minute on cut to whole seconds.
std::string FormatLatency(std::chrono::nanoseconds latency);

// The text in double quotes; backslash, quote and non-printable characters
// escaped, invalid UTF-8 bytes as \xNN, printable Unicode kept.
std::string QuoteText(std::string_view text);

std::string_view StatusColour(int status);
std::string_view MethodColour(std::string_view method);
inline constexpr std::string_view kResetColour = "\x1b[0m";

// The whole access-log line (and its error lines), ready for one write.
std::string FormatAccessLine(const AccessEntry& entry, bool colour);
// The same appended to `out`: a buffer kept from line to line takes no
// allocation once it has grown to a line's size.
void AppendAccessLine(std::string& out, const AccessEntry& entry, bool colour);

}  // namespace web
