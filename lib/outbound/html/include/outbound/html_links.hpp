#pragma once

// What the links of an HTML page point to, read with libxml2's HTML parser.

#include <string_view>

namespace outbound {

// Prepares libxml2 (its errors silenced in every thread). Call once at start,
// before threads are started; idempotent, and the finder calls it too.
void InitHtmlParser();

// True when an <a href> of `html` points to `host` ("name" or "name:port",
// as a URL's authority is written): an absolute http or https link or a
// scheme-relative "//name/..." one whose host equals it ignoring case and a
// leading "www." on either side, on the same port (no port on either side is
// the default port of the link's scheme). Relative links never count.
// Broken markup is read as a browser would; nothing is written anywhere.
bool LinksToHost(std::string_view html, std::string_view host);

}  // namespace outbound
