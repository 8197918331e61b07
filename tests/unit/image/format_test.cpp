// The format is told by the first bytes alone.

#include "image/format.hpp"

#include <string>

#include <gtest/gtest.h>

namespace {

using image::Format;
using namespace std::string_literals;

struct sniffCase {
  const char* label;
  // Written with the s suffix below, which keeps the zero bytes inside a literal; a plain C string
  // would stop at the first.
  std::string bytes;
  Format format;
};

class SniffTest : public ::testing::TestWithParam<sniffCase> {};

TEST_P(SniffTest, TellsTheFormatByTheFirstBytes) { EXPECT_EQ(image::SniffFormat(GetParam().bytes), GetParam().format); }

// RIFF is a container shared with other kinds of file, so the name after its size field decides:
// WEBP is accepted, WAVE is not. PngCut has six of the signature's eight bytes and does not count
// as PNG. The match starts at the very first byte, so one blank before a JPEG is enough to give
// kNone.
INSTANTIATE_TEST_SUITE_P(
    Bytes, SniffTest,
    ::testing::Values(sniffCase{"Jpeg", "\xFF\xD8\xFF\xE0rest"s, Format::kJpeg},
                      sniffCase{"Png", "\x89PNG\r\n\x1A\n\0\0\0\rIHDR"s, Format::kPng},
                      sniffCase{"Gif87", "GIF87a..."s, Format::kGif}, sniffCase{"Gif89", "GIF89a..."s, Format::kGif},
                      sniffCase{"Webp", "RIFF\x10\0\0\0WEBPVP8 "s, Format::kWebp},
                      sniffCase{"RiffNotWebp", "RIFF\x10\0\0\0WAVEfmt "s, Format::kNone},
                      sniffCase{"PngCut", "\x89PNG\r\n"s, Format::kNone},
                      sniffCase{"Svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>"s, Format::kNone},
                      sniffCase{"Html", "<!doctype html><img>"s, Format::kNone},
                      sniffCase{"SpaceBeforeJpeg", " \xFF\xD8\xFF"s, Format::kNone},
                      sniffCase{"Empty", ""s, Format::kNone}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
