#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace web {

// What the transport refuses a client for: what it holds or how slowly it
// moves.
enum class Refusal {
  kMemory,      // 503: past the request-memory bound or the client's share
  kSlow,        // 408: a head or body too slow
  kSlowReader,  // closed: an answer read too slowly
};

// The access-log lines of refusals: one line for a refusal when none was
// written in the last second; else the refusal is counted, and the next
// line (a second later at the soonest) says how many of each kind came.
class RefusalLines {
 public:
  using Clock = std::chrono::steady_clock;

  // The line to write for a refusal of `client` at `now`, if any.
  std::optional<std::string> Note(Refusal kind, std::string_view client, Clock::time_point now);

 private:
  std::mutex mutex_;
  std::optional<Clock::time_point> last_;
  std::array<std::uint64_t, 3> counted_{};
};

// Notes a refusal in the process's lines, written on standard output.
void ReportRefusal(Refusal kind, std::string_view client);

}  // namespace web
