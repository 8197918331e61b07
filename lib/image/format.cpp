/*
 * Recognises an image format by comparing leading bytes with each format's signature.
 */
#include "image/format.hpp"

namespace image {

namespace {

// The length test comes first, since substr throws when `at` is past the end.
bool startsWith(std::string_view bytes, std::string_view magic, std::size_t at = 0) {
  return bytes.size() >= at + magic.size() && bytes.substr(at, magic.size()) == magic;
}

}  // namespace

Format SniffFormat(std::string_view bytes) {
  using namespace std::string_view_literals;
  if (startsWith(bytes, "\xFF\xD8\xFF"sv)) return Format::kJpeg;
  if (startsWith(bytes, "\x89PNG\r\n\x1A\n"sv)) return Format::kPng;
  if (startsWith(bytes, "GIF87a"sv) || startsWith(bytes, "GIF89a"sv)) return Format::kGif;
  // Bytes 4 to 7 hold the RIFF size, which varies, so they are skipped.
  if (startsWith(bytes, "RIFF"sv) && startsWith(bytes, "WEBP"sv, 8)) return Format::kWebp;
  return Format::kNone;
}

}  // namespace image
