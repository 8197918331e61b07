#pragma once

#include <string_view>

namespace image {

// The formats an avatar may come in, told by the first bytes alone.
enum class Format { kNone, kJpeg, kPng, kWebp, kGif };

// The format that `bytes` begin as; kNone for any other (SVG, HTML, a
// declared type that lies). The declared type is never asked.
Format SniffFormat(std::string_view bytes);

}  // namespace image
