#pragma once

#include <cstddef>
#include <span>

namespace web {

// The loop a new connection goes to: the one that carries the fewest
// connections (`loads`, one figure per loop), the accepting loop `own` among
// those that tie (it then needs no hand-over), else the first of them.
std::size_t FewestConnections(std::span<const long> loads, std::size_t own);

}  // namespace web
