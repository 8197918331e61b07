#include "web/request_memory.hpp"

#include <algorithm>

namespace web {

bool MemoryBudget::Take(std::uint64_t bytes, std::uint64_t bound) {
  std::uint64_t held = held_.load(std::memory_order_relaxed);
  do {
    if (bytes > bound || held > bound - bytes) return false;
  } while (!held_.compare_exchange_weak(held, held + bytes, std::memory_order_relaxed));
  return true;
}

MemoryBudget& RequestMemory() {
  static MemoryBudget budget;
  return budget;
}

bool MemoryCharge::Set(std::uint64_t bytes) {
  if (bytes > charged_) {
    if (!budget_.Take(bytes - charged_, bound_)) return false;
  } else if (bytes < charged_) {
    budget_.Give(charged_ - bytes);
  }
  charged_ = bytes;
  peak_ = std::max(peak_, bytes);
  return true;
}

}  // namespace web
