#pragma once

#include <cstddef>
#include <vector>

#include "message/public_links.hpp"

namespace server {

// `n` distinct links of `from` (all of them when it holds fewer), each
// subset equally likely, in a random order.
std::vector<message::PublicLink> PickRandom(std::vector<message::PublicLink> from, std::size_t n);

}  // namespace server
