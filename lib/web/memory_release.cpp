/*
 * Hands freed memory back to the system without trimming after every request. Releases add to one
 * process-wide count; once it passes the threshold, a loop trims at once or leaves a single timer
 * to do it later.
 */
#include "web/memory_release.hpp"

#include <malloc.h>

#include <atomic>
#include <chrono>
#include <memory>

#include <boost/asio/steady_timer.hpp>

namespace web {

namespace {

using Clock = std::chrono::steady_clock;

// The trim runs once this much was given back since the last one.
constexpr std::uint64_t kWorthTrimming = 4 * 1024 * 1024;
constexpr auto kTrimInterval = std::chrono::seconds(1);

std::atomic<std::uint64_t> released{0};
std::atomic<Clock::rep> lastTrim{0};
std::atomic<bool> scheduled{false};

bool TrimNow() {
  const Clock::rep now = Clock::now().time_since_epoch().count();
  Clock::rep last = lastTrim.load();
  if (now - last < std::chrono::duration_cast<Clock::duration>(kTrimInterval).count()) return false;
  // Of loops that read the same last time, one wins the exchange and trims.
  if (!lastTrim.compare_exchange_strong(last, now)) return true;  // another loop trims
  // Reset before the trim, so bytes noted meanwhile count towards the next one.
  released.store(0);
  ::malloc_trim(0);
  return true;
}

}  // namespace

void MapLargeBlocksApart() { ::mallopt(M_MMAP_THRESHOLD, 256 * 1024); }

void NoteReleased(std::uint64_t bytes) { released.fetch_add(bytes, std::memory_order_relaxed); }

void ReturnFreedMemory(boost::asio::io_context& io) {
  if (released.load(std::memory_order_relaxed) < kWorthTrimming) return;
  if (TrimNow() || scheduled.exchange(true)) return;
  auto timer = std::make_shared<boost::asio::steady_timer>(io, kTrimInterval);
  timer->async_wait([timer](const boost::system::error_code&) {
    scheduled.store(false);
    TrimNow();
  });
}

}  // namespace web
