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

// Whether `size` has more than `pixels` pixels (without overflowing: a header
// may declare up to 2^32 - 1 in each direction).
bool MoreThan(const Dimensions& size, std::int64_t pixels);

// The width and height that the header of `bytes` (of `format`) declares,
// read here rather than by a decoder, some of which refuse large images with
// an error of their own before anyone can ask; none when the header is cut
// short or unreadable.
std::optional<Dimensions> DeclaredSize(std::string_view bytes, Format format);

}  // namespace image
