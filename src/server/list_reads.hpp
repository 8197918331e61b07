#pragma once

namespace server {

// How the public lists read: one query shared by the requests waiting for
// the same list, or a query of their own for each.
enum class ListReads {
  kShared,
  kOwn,
};

}  // namespace server
