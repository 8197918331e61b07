/*
 * Holds refusal lines to one a second by counting in between. ReportRefusal feeds one process-wide
 * RefusalLines, whose mutex guards the counts and the time of the last line.
 */
#include "web/refusals.hpp"

#include <fmt/format.h>

#include "logging/logging.hpp"

namespace web {

namespace {

std::string_view Named(Refusal kind) {
  switch (kind) {
    case Refusal::kMemory:
      return "503 request memory";
    case Refusal::kSlow:
      return "408 too slow";
    case Refusal::kSlowReader:
      return "closed reading too slowly";
  }
  return "";
}

}  // namespace

std::optional<std::string> RefusalLines::Note(Refusal kind, std::string_view client, Clock::time_point now) {
  const std::lock_guard lock(mutex_);
  // Counted before the time check, so a refusal without a line shows up in the next one. After a
  // line at 0 s, refusals at 0.3 s and 0.6 s write nothing, and one at 1.2 s reports 3.
  ++counted_[static_cast<std::size_t>(kind)];
  if (last_ && now - *last_ < std::chrono::seconds(1)) return std::nullopt;
  last_ = now;
  const std::uint64_t total = counted_[0] + counted_[1] + counted_[2];
  std::string line;
  if (total == 1) {
    line = fmt::format("[WEB] {} | refused: {} | {}\n", logging::Timestamp(), Named(kind), client);
  } else {
    line = fmt::format("[WEB] {} | refused {} since the last line ({}: {}, {}: {}, {}: {}) | the last {}\n",
                       logging::Timestamp(), total, Named(Refusal::kMemory), counted_[0], Named(Refusal::kSlow),
                       counted_[1], Named(Refusal::kSlowReader), counted_[2], client);
  }
  counted_ = {};
  return line;
}

void ReportRefusal(Refusal kind, std::string_view client) {
  static RefusalLines lines;
  if (const std::optional<std::string> line = lines.Note(kind, client, RefusalLines::Clock::now())) {
    logging::Stdout(*line);
  }
}

}  // namespace web
