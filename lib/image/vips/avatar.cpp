#include "image/avatar.hpp"

#include <vips/vips.h>
#include <webp/encode.h>

// After vips.h, which it needs and does not include.
#include <vips/vector.h>

#include <algorithm>
#include <memory>

#include "image/declared_size.hpp"
#include "image/format.hpp"

namespace image {

namespace {

// The loaders of the accepted formats, the only ones left unblocked.
constexpr const char* kLoaders[] = {"jpegload_buffer", "pngload_buffer", "webpload_buffer", "gifload_buffer"};

constexpr int kWebpQuality = 82;

struct unref {
  void operator()(VipsImage* image) const { g_object_unref(image); }
};
using Image = std::unique_ptr<VipsImage, unref>;

// The image of `bytes` with its header read and no pixel decoded yet (the
// loaders are lazy); none when the format's loader refuses it. A truncated
// or damaged file fails when its pixels are read.
Image opened(std::string_view bytes, Format format) {
  const void* data = bytes.data();
  const std::size_t size = bytes.size();
  VipsImage* out = nullptr;
  int failed = -1;
  switch (format) {
    case Format::kJpeg:
      failed = vips_jpegload_buffer(const_cast<void*>(data), size, &out, "fail_on", VIPS_FAIL_ON_ERROR, nullptr);
      break;
    case Format::kPng:
      failed = vips_pngload_buffer(const_cast<void*>(data), size, &out, "fail_on", VIPS_FAIL_ON_ERROR, nullptr);
      break;
    case Format::kWebp:
      failed = vips_webpload_buffer(const_cast<void*>(data), size, &out, "fail_on", VIPS_FAIL_ON_ERROR, nullptr);
      break;
    case Format::kGif:
      // The first frame only (the loader's default).
      failed = vips_gifload_buffer(const_cast<void*>(data), size, &out, "fail_on", VIPS_FAIL_ON_ERROR, nullptr);
      break;
    case Format::kNone:
      break;
  }
  if (failed != 0) {
    if (out != nullptr) g_object_unref(out);
    return nullptr;
  }
  return Image(out);
}

// The decoded pixels, in memory, so that every size is made from one decode.
Image decoded(VipsImage* image) {
  VipsImage* out = vips_image_copy_memory(image);
  return Image(out);
}

// The centred square of the image, as large as its shorter side: cut before
// any scaling, so that a long thin image is never scaled up whole (1 × 65,535
// pixels made 128 high would be a billion).
Image centredSquare(VipsImage* image) {
  const int width = vips_image_get_width(image);
  const int height = vips_image_get_height(image);
  const int side = std::min(width, height);
  VipsImage* out = nullptr;
  if (vips_extract_area(image, &out, (width - side) / 2, (height - side) / 2, side, side, nullptr) != 0) {
    return nullptr;
  }
  return Image(out);
}

// The square scaled to `size` pixels.
Image scaled(VipsImage* square, int size) {
  VipsImage* out = nullptr;
  if (vips_thumbnail_image(square, &out, size, "height", size, "size", VIPS_SIZE_FORCE, nullptr) != 0) return nullptr;
  return Image(out);
}

// 8-bit sRGB, with its alpha when it has one: what the encoder takes.
Image rgb8(VipsImage* image) {
  VipsImage* srgb = nullptr;
  if (vips_colourspace(image, &srgb, VIPS_INTERPRETATION_sRGB, nullptr) != 0) return nullptr;
  Image converted(srgb);
  VipsImage* bytes = nullptr;
  if (vips_cast_uchar(converted.get(), &bytes, nullptr) != 0) return nullptr;
  return Image(bytes);
}

// Encoded by libwebp from the pixels alone, so that none of the source's
// metadata (EXIF, XMP, ICC profile, comments) can reach the file: this
// library's WebP saver writes an EXIF block even when told to strip.
bool encodedWebp(VipsImage* image, std::string& out) {
  Image rgb = rgb8(image);
  if (!rgb) return false;
  const int bands = vips_image_get_bands(rgb.get());
  if (bands != 3 && bands != 4) return false;
  std::size_t size = 0;
  void* pixels = vips_image_write_to_memory(rgb.get(), &size);
  if (pixels == nullptr) return false;
  const int width = vips_image_get_width(rgb.get());
  const int height = vips_image_get_height(rgb.get());
  const auto* data = static_cast<const std::uint8_t*>(pixels);
  std::uint8_t* encoded = nullptr;
  const std::size_t length = bands == 4 ? WebPEncodeRGBA(data, width, height, width * 4, kWebpQuality, &encoded)
                                        : WebPEncodeRGB(data, width, height, width * 3, kWebpQuality, &encoded);
  g_free(pixels);
  if (length == 0) return false;
  out.assign(reinterpret_cast<const char*>(encoded), length);
  WebPFree(encoded);
  return true;
}

Avatars refused(AvatarOutcome outcome) {
  vips_error_clear();
  return Avatars{outcome, {}};
}

}  // namespace

std::string StartImages(const char* programName) {
  if (VIPS_INIT(programName) != 0) {
    std::string why = vips_error_buffer();
    vips_error_clear();
    return why.empty() ? "the image library did not start" : why;
  }
  vips_cache_set_max(0);
  vips_concurrency_set(1);
  vips_block_untrusted_set(TRUE);
  // No code generated at run time: the packaged unit forbids writable
  // executable memory (MemoryDenyWriteExecute), and the C paths need none.
  vips_vector_set_enabled(FALSE);
  vips_operation_block_set("VipsForeignLoad", TRUE);
  // The block takes the loaders' class names, which differ with the codec
  // libraries the library was built with; their nicknames do not.
  for (const char* loader : kLoaders) {
    const GType type = vips_type_find("VipsOperation", loader);
    if (type == 0) return std::string("the image library has no ") + loader;
    vips_operation_block_set(g_type_name(type), FALSE);
  }
  return {};
}

Avatars MakeAvatars(std::string_view bytes, const AvatarOptions& options) {
  const Format format = SniffFormat(bytes);
  if (format == Format::kNone) return refused(AvatarOutcome::kNotImage);
  // Asked twice: here before any decoder sees the bytes, then of the
  // decoder's own reading of the header.
  if (const std::optional<Dimensions> declared = DeclaredSize(bytes, format);
      declared && MoreThan(*declared, options.maxPixels)) {
    return refused(AvatarOutcome::kTooLarge);
  }
  Image header = opened(bytes, format);
  if (!header) return refused(AvatarOutcome::kNotImage);
  const Dimensions read{vips_image_get_width(header.get()), vips_image_get_height(header.get())};
  if (MoreThan(read, options.maxPixels)) return refused(AvatarOutcome::kTooLarge);
  Image pixelsRead = decoded(header.get());
  if (!pixelsRead) return refused(AvatarOutcome::kNotImage);
  Image cut = centredSquare(pixelsRead.get());
  if (!cut) return refused(AvatarOutcome::kNotImage);
  Avatars made{AvatarOutcome::kOk, {}};
  for (const int size : options.sizes) {
    Image square = scaled(cut.get(), size);
    std::string webp;
    if (!square || !encodedWebp(square.get(), webp)) return refused(AvatarOutcome::kNotImage);
    made.webp.push_back(std::move(webp));
  }
  return made;
}

}  // namespace image
