#pragma once

#include <atomic>
#include <cstdint>

namespace web {

// The bytes of request heads and bodies held at once, over every connection
// of the process, against a bound.
class MemoryBudget {
 public:
  // Adds `bytes` unless that would pass `bound`; false (and nothing added) then.
  bool Take(std::uint64_t bytes, std::uint64_t bound);
  void Give(std::uint64_t bytes) { held_.fetch_sub(bytes, std::memory_order_relaxed); }
  std::uint64_t Held() const { return held_.load(std::memory_order_relaxed); }

 private:
  std::atomic<std::uint64_t> held_{0};
};

// The one budget of the process's requests.
MemoryBudget& RequestMemory();

// What one request holds of a budget, given back when it ends.
class MemoryCharge {
 public:
  MemoryCharge(MemoryBudget& budget, std::uint64_t bound) : budget_(budget), bound_(bound) {}
  ~MemoryCharge() { Set(0); }
  MemoryCharge(const MemoryCharge&) = delete;
  MemoryCharge& operator=(const MemoryCharge&) = delete;

  // The request now holds `bytes`: takes or gives back the difference. False
  // when taking it would pass the bound; the charge stays as it was.
  bool Set(std::uint64_t bytes);
  std::uint64_t Charged() const { return charged_; }
  // The most this request held at once.
  std::uint64_t Peak() const { return peak_; }

 private:
  MemoryBudget& budget_;
  std::uint64_t bound_;
  std::uint64_t charged_ = 0;
  std::uint64_t peak_ = 0;
};

}  // namespace web
