#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "web/line_pace.hpp"

namespace web {

// What the transport refuses a client for: what it holds or how slowly it
// moves.
enum class Refusal {
  kMemory,      // 503: past the request-memory bound or the client's share
  kSlow,        // 408: a head or body too slow
  kSlowReader,  // closed: an answer read too slowly
};

// The refusals since the last access-log line that told of refusals.
class RefusalCounts {
 public:
  void Add(Refusal kind, std::string_view client);
  // A lone refusal's line, or how many of each kind came.
  std::string Line();

 private:
  std::array<std::uint64_t, 3> counted_{};
  Refusal lastKind_ = Refusal::kMemory;
  std::string lastClient_;
};

// The access-log lines of refusals: one line for a refusal when none was
// written in the last second; else the refusal is held, and the next line
// says how many of each kind came.
class RefusalLines : public PacedLines<RefusalCounts> {
 public:
  using PacedLines::PacedLines;

  // The line to write for a refusal of `client` at `now`, if any.
  std::optional<std::string> Note(Refusal kind, std::string_view client, Clock::time_point now) {
    return PacedLines::Note(now, kind, client);
  }
};

// Notes a refusal in the process's lines, written on standard output; a
// line held is written by `timer` (the loop's) unless a later refusal
// writes it first.
void ReportRefusal(SummaryTimer& timer, Refusal kind, std::string_view client);

// Writes the process's line of refusals held, when it is due at `now` (or
// with `atOnce`); when it is due, if it is still held.
std::optional<LinePace::Clock::time_point> WriteHeldRefusals(LinePace::Clock::time_point now, bool atOnce);

}  // namespace web
