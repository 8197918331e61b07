/*
 * Reads an image's width and height straight from its header bytes, without decoding. DeclaredSize
 * picks a reader by the format given, and each reader checks the length before touching fixed
 * offsets. Only JPEG needs a walk, since its frame header has no fixed place. The readers do not
 * check the format's signature, so the caller must pass the format that the bytes really have.
 */
#include "image/declared_size.hpp"

namespace image {

namespace {

// Through unsigned char, so that bytes from 0x80 up do not turn negative and spoil the shifts.
std::int64_t byteAt(std::string_view bytes, std::size_t at) { return static_cast<unsigned char>(bytes[at]); }

std::int64_t bigEndian(std::string_view bytes, std::size_t at, int count) {
  std::int64_t value = 0;
  for (int i = 0; i < count; ++i) value = (value << 8) | byteAt(bytes, at + i);
  return value;
}

std::int64_t littleEndian(std::string_view bytes, std::size_t at, int count) {
  std::int64_t value = 0;
  for (int i = count - 1; i >= 0; --i) value = (value << 8) | byteAt(bytes, at + i);
  return value;
}

// IHDR, the first chunk: width and height at 16 and 20.
std::optional<Dimensions> pngSize(std::string_view bytes) {
  if (bytes.size() < 24 || bytes.substr(12, 4) != "IHDR") return std::nullopt;
  return Dimensions{bigEndian(bytes, 16, 4), bigEndian(bytes, 20, 4)};
}

// The logical screen, which every frame lies within.
std::optional<Dimensions> gifSize(std::string_view bytes) {
  if (bytes.size() < 10) return std::nullopt;
  return Dimensions{littleEndian(bytes, 6, 2), littleEndian(bytes, 8, 2)};
}

// The first chunk: VP8X (the canvas), VP8L (lossless) or VP8 (lossy).
std::optional<Dimensions> webpSize(std::string_view bytes) {
  if (bytes.size() < 30) return std::nullopt;
  const std::string_view chunk = bytes.substr(12, 4);
  // The canvas sides are stored less one in 24 bits, so stored zeros mean 1 × 1.
  if (chunk == "VP8X") return Dimensions{littleEndian(bytes, 24, 3) + 1, littleEndian(bytes, 27, 3) + 1};
  if (chunk == "VP8L") {
    // Two 14-bit fields, each less one, width lowest: 0x4AC18F gives 399 + 1 = 400 wide and 299 +
    // 1 = 300 high.
    const std::int64_t bits = littleEndian(bytes, 21, 4);
    return Dimensions{(bits & 0x3FFF) + 1, ((bits >> 14) & 0x3FFF) + 1};
  }
  // The top two bits of each side are a scaling hint, not size, so they are masked off.
  if (chunk == "VP8 ") return Dimensions{littleEndian(bytes, 26, 2) & 0x3FFF, littleEndian(bytes, 28, 2) & 0x3FFF};
  return std::nullopt;
}

// The three values left out lie in the same range but mark tables or are reserved, and carry no
// dimensions.
bool isStartOfFrame(std::int64_t marker) {
  return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// The segments after SOI, up to the first start of frame.
std::optional<Dimensions> jpegSize(std::string_view bytes) {
  std::size_t at = 2;
  while (at + 4 <= bytes.size()) {
    if (byteAt(bytes, at) != 0xFF) return std::nullopt;
    const std::int64_t marker = byteAt(bytes, at + 1);
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    const std::int64_t length = bigEndian(bytes, at + 2, 2);
    if (isStartOfFrame(marker)) {
      if (at + 9 > bytes.size()) return std::nullopt;
      return Dimensions{bigEndian(bytes, at + 7, 2), bigEndian(bytes, at + 5, 2)};
    }
    // The length counts its own two bytes, so less than 2 is malformed; the step adds 2 more for
    // the marker.
    if (length < 2) return std::nullopt;
    at += 2 + static_cast<std::size_t>(length);
  }
  return std::nullopt;
}

}  // namespace

bool MoreThan(const Dimensions& size, std::int64_t pixels) {
  if (size.width <= 0 || size.height <= 0) return false;
  // Rounding down loses nothing for whole numbers: with 10 pixels and height 3 the limit is 3, so
  // width 4 (12 pixels) exceeds it and 3 does not.
  return size.width > pixels / size.height;
}

std::optional<Dimensions> DeclaredSize(std::string_view bytes, Format format) {
  switch (format) {
    case Format::kPng:
      return pngSize(bytes);
    case Format::kGif:
      return gifSize(bytes);
    case Format::kWebp:
      return webpSize(bytes);
    case Format::kJpeg:
      return jpegSize(bytes);
    case Format::kNone:
      break;
  }
  return std::nullopt;
}

}  // namespace image
