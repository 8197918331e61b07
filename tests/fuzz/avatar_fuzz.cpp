// The decode-and-resize path on hostile bytes. The first byte sets the pixel
// limit, the rest is the fetched body. Whatever comes in: an image made is
// one WebP per size, each declaring size × size; a header that declares more
// than the limit is refused as too large; nothing the first bytes do not
// name as an accepted format is ever decoded.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "image/avatar.hpp"
#include "image/declared_size.hpp"
#include "image/format.hpp"

namespace {

const image::AvatarOptions& optionsFor(std::uint8_t first) {
  static const image::AvatarOptions kSmall{{16, 40}, 4096};
  static const image::AvatarOptions kLarge{{16, 40}, 25000000};
  return first & 1 ? kLarge : kSmall;
}

void check(std::string_view body, const image::AvatarOptions& options, const image::Avatars& made) {
  const image::Format format = image::SniffFormat(body);
  if (format == image::Format::kNone && made.outcome != image::AvatarOutcome::kNotImage) std::abort();
  const auto declared = image::DeclaredSize(body, format);
  if (declared && image::MoreThan(*declared, options.maxPixels) && made.outcome != image::AvatarOutcome::kTooLarge) {
    std::abort();
  }
  if (made.outcome != image::AvatarOutcome::kOk) {
    if (!made.webp.empty()) std::abort();
    return;
  }
  if (made.webp.size() != options.sizes.size()) std::abort();
  for (std::size_t i = 0; i < made.webp.size(); ++i) {
    const auto size = image::DeclaredSize(made.webp[i], image::SniffFormat(made.webp[i]));
    if (!size || size->width != options.sizes[i] || size->height != options.sizes[i]) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool started = image::StartImages("avatar_fuzz").empty();
  if (!started) std::abort();
  if (size < 1) return 0;
  const std::string_view body(reinterpret_cast<const char*>(data) + 1, size - 1);
  const image::AvatarOptions& options = optionsFor(data[0]);
  check(body, options, image::MakeAvatars(body, options));
  return 0;
}
