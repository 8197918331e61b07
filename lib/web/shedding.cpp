#include "web/shedding.hpp"

namespace web {

SheddingQueue::Place::Place(SheddingQueue& queue, Sheddable& connection)
    : queue_(queue), it_(queue.busy_.insert(queue.busy_.end(), Entry{&connection, State::Busy})) {}

SheddingQueue::Place::~Place() { queue_.Line(it_->state).erase(it_); }

void SheddingQueue::Place::Set(State state) {
  std::list<Entry>& to = queue_.Line(state);
  to.splice(to.end(), queue_.Line(it_->state), it_);
  it_->state = state;
}

std::list<SheddingQueue::Entry>& SheddingQueue::Line(State state) {
  switch (state) {
    case State::Idle: return idle_;
    case State::Head: return heads_;
    case State::Busy: break;
  }
  return busy_;
}

SheddingQueue::Shed SheddingQueue::Close(std::size_t count) {
  Shed shed;
  for (std::list<Entry>* line : {&idle_, &heads_}) {
    while (shed.Total() < count && !line->empty()) {
      Entry& entry = line->front();
      busy_.splice(busy_.end(), *line, line->begin());
      entry.state = State::Busy;
      ++(line == &idle_ ? shed.idle : shed.heads);
      entry.connection->Shed();
    }
  }
  return shed;
}

}  // namespace web
