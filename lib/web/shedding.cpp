/*
 * Keeps one list entry per connection, held by its Place and moved to the back of the idle, head
 * or busy list on each Set, so a list's front has waited longest. Close sheds from the front, idle
 * before heads, and closable_ counts the entries outside busy_.
 */
#include "web/shedding.hpp"

namespace web {

SheddingQueue::Place::Place(SheddingQueue& queue, Sheddable& connection)
    : queue_(queue), it_(queue.busy_.insert(queue.busy_.end(), Entry{&connection, State::Busy})) {}

SheddingQueue::Place::~Place() {
  queue_.Count(it_->state, State::Busy);
  queue_.Line(it_->state).erase(it_);
}

void SheddingQueue::Place::Set(State state) {
  std::list<Entry>& to = queue_.Line(state);
  to.splice(to.end(), queue_.Line(it_->state), it_);
  queue_.Count(it_->state, state);
  it_->state = state;
}

// A move between Idle and Head changes nothing: both are closable.
void SheddingQueue::Count(State from, State to) {
  const bool was = from != State::Busy;
  const bool is = to != State::Busy;
  if (was && !is) closable_.fetch_sub(1, std::memory_order_relaxed);
  if (!was && is) closable_.fetch_add(1, std::memory_order_relaxed);
}

std::list<SheddingQueue::Entry>& SheddingQueue::Line(State state) {
  switch (state) {
    case State::Idle:
      return idle_;
    case State::Head:
      return heads_;
    case State::Busy:
      break;
  }
  return busy_;
}

SheddingQueue::Shed SheddingQueue::Close(std::size_t count) {
  Shed shed;
  for (std::list<Entry>* line : {&idle_, &heads_}) {
    while (shed.Total() < count && !line->empty()) {
      Entry& entry = line->front();
      // Moved and recounted before Shed(), so a Place destroyed during that call erases from the
      // right list and the entry is not picked twice.
      busy_.splice(busy_.end(), *line, line->begin());
      Count(entry.state, State::Busy);
      entry.state = State::Busy;
      ++(line == &idle_ ? shed.idle : shed.heads);
      entry.connection->Shed();
    }
  }
  return shed;
}

}  // namespace web
