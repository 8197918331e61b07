#pragma once

// An avatar made from the bytes of a fetched image: decoded by the loader of
// the format its first bytes show (and that one alone), refused before any
// decoding when its header declares too many pixels, cropped to a centred
// square, resized to each size and encoded as WebP without metadata.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace image {

struct AvatarOptions {
  std::vector<int> sizes;             // the square sizes wanted, in pixels
  std::int64_t maxPixels = 25000000;  // width × height that the header may declare
};

enum class AvatarOutcome {
  kOk,
  kNotImage,  // not one of the accepted formats, or it did not decode
  kTooLarge,  // the header declares more than maxPixels
};

// "ok", "not_image", "too_large".
std::string_view AvatarOutcomeWord(AvatarOutcome outcome);

struct Avatars {
  AvatarOutcome outcome = AvatarOutcome::kNotImage;
  std::vector<std::string> webp;  // with kOk: one image per size, in the order of the sizes
};

// The library's process-wide set-up, once, before the first MakeAvatars and
// before any other thread decodes: its untrusted loaders and every loader
// but the four accepted ones blocked, its operation cache off, one thread per
// decode, no code generated at run time. Empty on success, else why the library could not start.
std::string StartImages(const char* programName);

// Safe from several threads at once, after StartImages.
Avatars MakeAvatars(std::string_view bytes, const AvatarOptions& options);

}  // namespace image
