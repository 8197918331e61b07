#pragma once

#include <string_view>

namespace routes {

// web-widget/widget.js, built into the binary (the source defining it is
// generated at build time).
extern const std::string_view kWidgetScript;

}  // namespace routes
