#pragma once

#include <string_view>

namespace check {

// True when a link sent with an application may be stored and shown to
// readers: after leading and trailing blanks and control characters are
// stripped, it holds no control character (C0, DEL or C1), and it either has
// no scheme or the scheme is http or https. Text before a ':' that comes
// before any '/', '?' or '#' is a scheme unless it holds a '.', in which case
// it is a host with a port ("example.com:8080/x"). The empty link passes.
bool IsSafeLink(std::string_view link);

}  // namespace check
