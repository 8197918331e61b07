/*
 * Picks the least loaded loop; strict comparison keeps own on ties: {3,1,1} with own 2 gives 2.
 */
#include "web/loop_choice.hpp"

namespace web {

std::size_t FewestConnections(std::span<const long> loads, std::size_t own) {
  std::size_t chosen = own < loads.size() ? own : 0;
  for (std::size_t i = 0; i < loads.size(); ++i) {
    if (loads[i] < loads[chosen]) chosen = i;
  }
  return chosen;
}

}  // namespace web
