#include "core/local_zone.hpp"

#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

#include "core/zone_lookup.hpp"

namespace core {

namespace {

std::atomic<const Zone*> current{nullptr};
std::mutex loading;
// Every zone ever read; only a test's reload makes more than one.
std::vector<std::unique_ptr<const Zone>> loaded;

}  // namespace

// After the first read this is one atomic load: conversions take no lock.
const Zone& LocalZone() {
  if (const Zone* zone = current.load(std::memory_order_acquire)) return *zone;
  const std::lock_guard<std::mutex> lock(loading);
  if (const Zone* zone = current.load(std::memory_order_relaxed)) return *zone;
  loaded.push_back(std::make_unique<const Zone>(FindZone(std::getenv("TZ"), std::getenv("TZDIR"))));
  current.store(loaded.back().get(), std::memory_order_release);
  return *loaded.back();
}

void ReloadLocalZoneForTesting() {
  const std::lock_guard<std::mutex> lock(loading);
  current.store(nullptr, std::memory_order_release);
}

}  // namespace core
