#pragma once

#include <array>
#include <atomic>
#include <cstddef>

#include "web/listener_closing.hpp"

namespace web {

// The connections open on one loop, each counted once from its accept to its
// end, apart by when its listener closes: the drain waits for those of the
// listeners that close at the stop; /metrics and the descriptor checks take
// them all. Changed on the loop's thread, read from any.
class ConnectionCount {
 public:
  // One connection in the count, for its life.
  class Entry {
   public:
    Entry(ConnectionCount& count, ListenerClosing closing) : slot_(count.slots_[Index(closing)]) {
      slot_.fetch_add(1, std::memory_order_relaxed);
    }
    ~Entry() { slot_.fetch_sub(1, std::memory_order_relaxed); }
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;

   private:
    std::atomic<long>& slot_;
  };

  long Of(ListenerClosing closing) const { return slots_[Index(closing)].load(std::memory_order_relaxed); }
  long All() const { return Of(ListenerClosing::kAtStop) + Of(ListenerClosing::kAfterDrain); }

 private:
  static std::size_t Index(ListenerClosing closing) { return closing == ListenerClosing::kAtStop ? 0 : 1; }

  std::array<std::atomic<long>, 2> slots_{};
};

}  // namespace web
