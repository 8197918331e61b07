#include "server/random_links.hpp"

#include <random>
#include <utility>

namespace server {

std::vector<message::PublicLink> PickRandom(std::vector<message::PublicLink> from, std::size_t n) {
  // One generator per loop thread: no lock, and never shared by two requests at once.
  thread_local std::mt19937_64 generator{std::random_device{}()};
  if (n > from.size()) n = from.size();
  // The first n steps of a Fisher-Yates shuffle.
  for (std::size_t i = 0; i < n; ++i) {
    std::uniform_int_distribution<std::size_t> pick(i, from.size() - 1);
    std::swap(from[i], from[pick(generator)]);
  }
  from.resize(n);
  return from;
}

}  // namespace server
