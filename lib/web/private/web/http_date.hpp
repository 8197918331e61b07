#pragma once

#include <string_view>

namespace web {

// The current time as an RFC 7231 IMF-fixdate ("Sun, 06 Nov 1994 08:49:37 GMT"),
// formatted once per second per thread.
std::string_view HttpDate();

}  // namespace web
