#pragma once

#include <cstddef>
#include <vector>

#include "dao/feed_views.hpp"

namespace server {

// The posts of the public list, newest first, at most `cap`: first the
// newest post of each link (of the links whose newest post is newest when
// there are more links than the cap), then the others by date.
std::vector<dao::PostOrderRow> CappedPosts(std::vector<dao::PostOrderRow> rows, std::size_t cap);

}  // namespace server
