#pragma once

// Where an import puts what it places among what it leaves where it is: a
// group among the groups, a link among its group's links.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

namespace ctl {

template <class T>
struct Placed {
  T item;
  std::optional<std::int64_t> position;  // none: last
};

// The order of `kept` (which keeps its own order) with each of `placed` put
// at its position, the others moving down: the placed by position (none
// last), then in their order, each after the one placed before it, a
// position past the end at the end. A whole list placed at 0..n-1 comes out
// as it was, ahead of the kept; placing again in the result changes nothing.
template <class T>
std::vector<T> PlaceAmong(std::vector<T> kept, std::vector<Placed<T>> placed) {
  const auto rank = [](const Placed<T>& p) { return p.position ? std::max<std::int64_t>(*p.position, 0) : INT64_MAX; };
  std::stable_sort(placed.begin(), placed.end(),
                   [&](const Placed<T>& a, const Placed<T>& b) { return rank(a) < rank(b); });
  std::vector<T> order;
  order.reserve(kept.size() + placed.size());
  auto next = kept.begin();
  for (Placed<T>& p : placed) {
    const auto at = static_cast<std::uint64_t>(rank(p));
    while (order.size() < at && next != kept.end()) order.push_back(std::move(*next++));
    order.push_back(std::move(p.item));
  }
  order.insert(order.end(), std::make_move_iterator(next), std::make_move_iterator(kept.end()));
  return order;
}

}  // namespace ctl
