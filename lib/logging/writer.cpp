/*
 * Sends output either straight to its descriptor or through one LineQueue, whose thread calls
 * WriteOut. From StartWriter until the exit drain, Write pushes lines for descriptors 1 and 2;
 * after the drain they go out directly again, while the queue object and its counts stay alive.
 */
#include "logging/writer.hpp"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>

#include <fmt/format.h>

#include "core/exit_diagnostic.hpp"
#include "core/write_all.hpp"
#include "logging/logging.hpp"

namespace logging {

namespace {

constexpr std::chrono::seconds kExitDrain{5};

// Set once by StartWriter, never destroyed: lines may come from any thread
// until the very end.
std::atomic<LineQueue*> started{nullptr};
// The queue lines go to; none again once the exit has drained it.
std::atomic<LineQueue*> active{nullptr};
std::atomic<bool> droppingAllowed{false};

// LineQueue::Written calls this with the queue's mutex held, so it must not log: a Push from here
// would lock the same mutex again.
std::string SummaryLine(Stream stream, std::uint64_t dropped) {
  const std::string_view noun = dropped == 1 ? "line" : "lines";
  if (stream == Stream::kStdout) {
    return fmt::format("[LOG] {} {} {} dropped: standard output was read too slowly\n", Timestamp(), dropped, noun);
  }
  return fmt::format("{} log: {} {} dropped: standard error was read too slowly\n", Timestamp(), dropped, noun);
}

// Runs on the queue's own thread; a kAlways push from here would wait for itself.
void WriteOut(Stream stream, std::string_view text) { core::WriteAll(stream == Stream::kStdout ? 1 : 2, text); }

void DrainAtExit() {
  DrainBeforeExit();
  active.store(nullptr);  // what static destructors write goes out at once
}

void WriteDiagnostic(std::string_view line) { Write(2, line, Keep::kAlways); }

}  // namespace

void StartWriter() {
  if (started.load() != nullptr) return;
  auto* queue = new LineQueue(kQueueCapacity, WriteOut, SummaryLine);
  started.store(queue);
  active.store(queue);
  std::atexit(DrainAtExit);
  core::SetDiagnosticWriter(WriteDiagnostic);
}

void AllowDropping(bool allowed) { droppingAllowed.store(allowed); }

void DrainBeforeExit() {
  if (LineQueue* queue = active.load()) queue->Drain(kExitDrain);
}

void Write(int fd, std::string_view text, Keep keep) {
  LineQueue* queue = active.load(std::memory_order_acquire);
  if (queue == nullptr || (fd != 1 && fd != 2)) {
    core::WriteAll(fd, text);
    return;
  }
  if (!droppingAllowed.load(std::memory_order_relaxed)) keep = Keep::kAlways;
  queue->Push(fd == 1 ? Stream::kStdout : Stream::kStderr, text, keep);
}

DroppedLines Dropped() {
  // Reads started, not active, so the counts can still be read after DrainAtExit has cleared
  // active.
  const LineQueue* queue = started.load();
  if (queue == nullptr) return {};
  return {queue->Dropped(Stream::kStdout), queue->Dropped(Stream::kStderr)};
}

}  // namespace logging
