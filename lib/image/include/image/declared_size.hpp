#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "image/format.hpp"

namespace image {

struct Dimensions {
  std::int64_t width = 0;
  std::int64_t height = 0;
};

// The width and height that the header of `bytes` (of `format`) declares,
// read here rather than by a decoder, some of which refuse large images with
// an error of their own before anyone can ask; none when the header is cut
// short or unreadable.
std::optional<Dimensions> DeclaredSize(std::string_view bytes, Format format);

}  // namespace image
