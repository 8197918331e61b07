#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "web/handler.hpp"

namespace middleware {

// The origins of "a,b,c": blanks around each dropped, empty entries skipped.
std::vector<std::string> ParseOrigins(std::string_view list);

// Cross-origin access to the API routes (paths under /api/) for `origins`
// only: a preflight OPTIONS from one of them is answered 204 with the allowed
// method and headers; their other requests get the allow-origin header. Any
// other request passes untouched. With `publicPages` the public routes
// (under /api/public/, open to every origin) are left alone, and the
// application route's answers let the page read Retry-After.
web::Handler Cors(std::vector<std::string> origins, bool publicPages = false);

}  // namespace middleware
