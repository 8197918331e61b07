/*
 * Sums up what running short of descriptors cost and words it as one log line. ReportShortage
 * feeds events to a single process-wide ShortageLines, and WriteHeldShortage asks the same object
 * for what it still holds.
 */
#include "web/shortage_lines.hpp"

#include <fmt/format.h>

#include "logging/logging.hpp"
#include "web/descriptors.hpp"

namespace web {

namespace {

ShortageLines& ProcessLines() {
  static ShortageLines lines(logging::Print);
  return lines;
}

}  // namespace

void ShortageCounts::Add(std::string_view cause, SheddingQueue::Shed shed, bool refused, long connectionsOpen,
                         std::size_t limit) {
  idle_ += shed.idle;
  heads_ += shed.heads;
  refused_ += refused ? 1 : 0;
  ++events_;
  // The counters add up over events, but cause, open connections and limit are overwritten, so the
  // line shows the latest event's.
  cause_.assign(cause);
  connectionsOpen_ = connectionsOpen;
  limit_ = limit;
}

std::string ShortageCounts::Line() {
  std::string line = fmt::format(
      "web: short of descriptors ({}; limit {}, {} connections open): {} times since the last line; closed {} idle "
      "and {} incomplete connections, {} new ones unserved",
      cause_, limit_, connectionsOpen_, events_, idle_, heads_, refused_);
  idle_ = heads_ = refused_ = events_ = 0;
  return line;
}

void ReportShortage(SummaryTimer& timer, std::string_view cause, SheddingQueue::Shed shed, bool refused,
                    long connectionsOpen) {
  ProcessLines().Report(timer, LinePace::Clock::now(), cause, shed, refused, connectionsOpen, DescriptorLimit());
}

std::optional<LinePace::Clock::time_point> WriteHeldShortage(LinePace::Clock::time_point now, bool atOnce) {
  return ProcessLines().WriteHeld(now, atOnce);
}

}  // namespace web
