#pragma once

#include <string_view>

namespace web {

// Whether an If-None-Match field value names `etag` (a quoted entity tag):
// "*", or a list with the same opaque tag, weak or strong (the weak
// comparison RFC 9110 prescribes for this field). An empty or malformed
// value names nothing.
bool IfNoneMatchHits(std::string_view ifNoneMatch, std::string_view etag);

}  // namespace web
