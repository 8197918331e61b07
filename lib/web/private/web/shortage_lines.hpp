#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "web/line_pace.hpp"
#include "web/shedding.hpp"

namespace web {

// The shortages of descriptors since the last log line that told of them.
class ShortageCounts {
 public:
  // A shortage from `cause`: what closed for it, whether a new connection
  // had to be closed unserved, and the connections then open of `limit`
  // descriptors.
  void Add(std::string_view cause, SheddingQueue::Shed shed, bool refused, long connectionsOpen, std::size_t limit);
  // The counts, with the latest cause and figures.
  std::string Line();

 private:
  std::size_t idle_ = 0;
  std::size_t heads_ = 0;
  std::size_t refused_ = 0;
  std::size_t events_ = 0;
  std::string cause_;
  long connectionsOpen_ = 0;
  std::size_t limit_ = 0;
};

using ShortageLines = PacedLines<ShortageCounts>;

// Tells the log (standard error) that descriptors ran short, what closed for
// it (and whether a new connection had to be closed unserved); one line a
// second at most, with the counts since the last line. A line held is
// written by `timer` (the loop's) unless a later shortage writes it first.
void ReportShortage(SummaryTimer& timer, std::string_view cause, SheddingQueue::Shed shed, bool refused,
                    long connectionsOpen);

// Writes the process's line of shortages held, when it is due at `now` (or
// with `atOnce`); when it is due, if it is still held.
std::optional<LinePace::Clock::time_point> WriteHeldShortage(LinePace::Clock::time_point now, bool atOnce);

}  // namespace web
