/*
 * Counts refused requests and readers closed for slowness, and formats the counts as one log line.
 * ReportRefusal and WriteHeldRefusals work on the same process-wide RefusalLines, so a line held
 * after one event can be written by the other path.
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

RefusalLines& ProcessLines() {
  // Built on first use; the language lets one thread initialise it while others wait.
  static RefusalLines lines(logging::Stdout);
  return lines;
}

}  // namespace

void RefusalCounts::Add(Refusal kind, std::string_view client) {
  // The enum's value is the slot, and Line reads slots 0, 1 and 2 as memory, slow and slow reader,
  // so the order of Refusal must match.
  ++counted_[static_cast<std::size_t>(kind)];
  lastKind_ = kind;
  lastClient_.assign(client);
}

std::string RefusalCounts::Line() {
  const std::uint64_t total = counted_[0] + counted_[1] + counted_[2];
  std::string line;
  if (total == 1) {
    line = fmt::format("[WEB] {} | refused: {} | {}\n", logging::Timestamp(), Named(lastKind_), lastClient_);
  } else {
    line = fmt::format("[WEB] {} | refused {} since the last line ({}: {}, {}: {}, {}: {}) | the last {}\n",
                       logging::Timestamp(), total, Named(Refusal::kMemory), counted_[0], Named(Refusal::kSlow),
                       counted_[1], Named(Refusal::kSlowReader), counted_[2], lastClient_);
  }
  counted_ = {};
  return line;
}

void ReportRefusal(SummaryTimer& timer, Refusal kind, std::string_view client) {
  ProcessLines().Report(timer, LinePace::Clock::now(), kind, client);
}

std::optional<LinePace::Clock::time_point> WriteHeldRefusals(LinePace::Clock::time_point now, bool atOnce) {
  return ProcessLines().WriteHeld(now, atOnce);
}

}  // namespace web
