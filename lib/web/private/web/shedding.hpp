#pragma once

#include <atomic>
#include <cstddef>
#include <list>

namespace web {

// A connection that can be closed to free its descriptor.
class Sheddable {
 public:
  virtual void Shed() = 0;

 protected:
  ~Sheddable() = default;
};

// The connections of one loop that may be closed when descriptors run
// short: those kept alive waiting for their next request, and those whose
// head is incomplete (a new connection that sent nothing included), each in
// the order they entered that state.
class SheddingQueue {
 public:
  enum class State { Busy, Idle, Head };

 private:
  struct Entry {
    Sheddable* connection;
    State state;
  };

 public:
  // One connection's place in the queue, for its life.
  class Place {
   public:
    Place(SheddingQueue& queue, Sheddable& connection);
    ~Place();
    Place(const Place&) = delete;
    Place& operator=(const Place&) = delete;

    // Moves the connection to the end of the state's line.
    void Set(State state);

   private:
    SheddingQueue& queue_;
    std::list<Entry>::iterator it_;
  };

  struct Shed {
    std::size_t idle = 0;
    std::size_t heads = 0;
    std::size_t Total() const { return idle + heads; }
  };

  // Closes up to `count` connections: idle ones first, oldest first, then
  // incomplete heads, oldest first. A closed one counts as busy until it ends.
  Shed Close(std::size_t count);

  // Idle connections and incomplete heads; readable from any thread (the
  // queue itself is touched on its loop's thread only).
  std::size_t Closable() const { return closable_.load(std::memory_order_relaxed); }

 private:
  void Count(State from, State to);

  std::list<Entry>& Line(State state);

  std::list<Entry> busy_;
  std::list<Entry> idle_;
  std::list<Entry> heads_;
  std::atomic<std::size_t> closable_{0};
};

}  // namespace web
