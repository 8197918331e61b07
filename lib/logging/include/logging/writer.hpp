#pragma once

// The process's standard output and standard error, written by one thread
// through a bounded LineQueue once StartWriter has run (before, and in
// programs that never call it, every line is written at once by its caller).

#include <cstdint>
#include <string_view>

#include "logging/line_queue.hpp"

namespace logging {

// Bytes queued or being written at most.
inline constexpr std::size_t kQueueCapacity = 1024 * 1024;

// Starts the writer. Call it once, early (after the stop signals are held,
// so that the writer's thread never takes them). Every exit through
// std::exit or the return from main, and core::ExitWithDiagnostic, first
// waits for the queue to be written, at most 5 s.
void StartWriter();

// Whether lines may be dropped when the queue is full. Off at first: every
// line then waits as Keep::kAlways does (written before its caller goes
// on, as start-up lines must be); the server turns it on while it serves.
void AllowDropping(bool allowed);

// Waits, at most 5 s, until the queue is written: for an exit that runs no
// exit handlers (std::_Exit).
void DrainBeforeExit();

// `text` (whole lines) on `fd`: through the queue when the writer runs and
// `fd` is 1 or 2, else written at once. Keep::kIfRoom lines may be dropped
// (see AllowDropping).
void Write(int fd, std::string_view text, Keep keep);

struct DroppedLines {
  std::uint64_t standardOutput = 0;
  std::uint64_t standardError = 0;
};
DroppedLines Dropped();

}  // namespace logging
