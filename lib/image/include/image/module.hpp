#pragma once

// The image library lives in a module of its own, loaded only when avatars
// are on: linked in, libvips and the codecs it pulls in would add some 20 MiB
// to every server's idle memory. These are the entry points the module hands
// over; both sides are built together, by the same compiler.

#include <string>
#include <string_view>

#include "image/avatar.hpp"

namespace image {

struct ImageApi {
  std::string (*start)(const char* programName);                          // StartImages
  Avatars (*make)(std::string_view bytes, const AvatarOptions& options);  // MakeAvatars
};

// The module's only exported symbol.
inline constexpr const char* kApiSymbol = "brindlet_image_api";

}  // namespace image

extern "C" const image::ImageApi* brindlet_image_api();
