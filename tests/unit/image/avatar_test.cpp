// The decode-and-resize path on images made here: every accepted format,
// the crop, the first frame of an animation, metadata dropped, and what is
// refused (by content, by the header's pixel count, when damaged).

#include "image/avatar.hpp"

#include <vips/vips.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "image/declared_size.hpp"
#include "image/format.hpp"

namespace {

using image::AvatarOptions;
using image::AvatarOutcome;

// Starts the image library once for the whole program, before the first test body runs. The
// assertion is fatal, so after a failed start GoogleTest runs none of the tests.
class started : public ::testing::Environment {
 public:
  void SetUp() override { ASSERT_EQ(image::StartImages("image_tests"), ""); }
};

// Registers during static initialisation, ahead of RUN_ALL_TESTS. GoogleTest takes ownership of
// the environment, so it must not be deleted here.
const auto* const kStarted = ::testing::AddGlobalTestEnvironment(new started);

struct Rgb {
  int r, g, b;
};

constexpr Rgb kRed{255, 0, 0};
constexpr Rgb kGreen{0, 255, 0};
constexpr Rgb kBlue{0, 0, 255};

// A width × height sRGB image of one colour.
VipsImage* filled(int width, int height, Rgb colour) {
  VipsImage* black = nullptr;
  VipsImage* out = nullptr;
  const double add[] = {double(colour.r), double(colour.g), double(colour.b)};
  const double times[] = {1, 1, 1};
  EXPECT_EQ(vips_black(&black, width, height, "bands", 3, nullptr), 0);
  // Computes pixel × times + add for each band. The input is black, so the result is simply the
  // colour: kRed gives 0 × 1 + 255, 0 and 0. The "uchar" option keeps 8 bits per band, where the
  // operation would otherwise give floats.
  EXPECT_EQ(vips_linear(black, &out, times, add, 3, "uchar", TRUE, nullptr), 0);
  g_object_unref(black);
  VipsImage* srgb = nullptr;
  // Changes only the header: the three bands are marked as sRGB and the pixels stay the same. The
  // caller owns the returned image and has to release it or hand it on.
  EXPECT_EQ(vips_copy(out, &srgb, "interpretation", VIPS_INTERPRETATION_sRGB, nullptr), 0);
  g_object_unref(out);
  return srgb;
}

// Pieces of one colour each, side by side (or stacked).
VipsImage* joined(std::vector<VipsImage*> pieces, VipsDirection direction) {
  // Takes over the pieces and releases them after joining; the joined image keeps its own
  // references to what it still needs. "across" is the number of pieces in a row, so 1 stacks them
  // in a column.
  VipsImage* out = nullptr;
  EXPECT_EQ(vips_arrayjoin(pieces.data(), &out, static_cast<int>(pieces.size()), "across",
                           direction == VIPS_DIRECTION_HORIZONTAL ? static_cast<int>(pieces.size()) : 1, nullptr),
            0);
  for (VipsImage* piece : pieces) g_object_unref(piece);
  return out;
}

// Encodes the image in the format named by the suffix, which may carry save options as in
// ".jpg[Q=95]". It releases the image, so a caller must not use it afterwards. The library
// allocates the buffer, which is freed once its bytes are copied.
std::string saved(VipsImage* image, const char* suffix) {
  void* buffer = nullptr;
  std::size_t length = 0;
  EXPECT_EQ(vips_image_write_to_buffer(image, suffix, &buffer, &length, nullptr), 0) << vips_error_buffer();
  std::string bytes(static_cast<const char*>(buffer), length);
  g_free(buffer);
  g_object_unref(image);
  return bytes;
}

// The image reads from the given bytes without copying them and may decode only when pixels are
// asked for, so the string has to outlive it. The caller releases the image.
VipsImage* loadedWebp(const std::string& bytes) {
  VipsImage* out = nullptr;
  EXPECT_EQ(vips_webpload_buffer(const_cast<char*>(bytes.data()), bytes.size(), &out, nullptr), 0);
  return out;
}

// The library returns a newly allocated array with one number for each band. The image needs at
// least three bands, as the first three are read unconditionally.
Rgb pixelAt(VipsImage* image, int x, int y) {
  double* values = nullptr;
  int count = 0;
  EXPECT_EQ(vips_getpoint(image, &values, &count, x, y, nullptr), 0);
  Rgb colour{int(values[0]), int(values[1]), int(values[2])};
  g_free(values);
  return colour;
}

// WebP may be lossy, so the colours come back slightly changed. The colours used here differ by
// 255 in two channels, far more than the 40 allowed.
bool near(Rgb a, Rgb b) { return std::abs(a.r - b.r) < 40 && std::abs(a.g - b.g) < 40 && std::abs(a.b - b.b) < 40; }

// A PNG of only a header declaring `width` × `height` (with its checksum):
// a decoder that believed it would ask for the whole.
std::string pngHeaderOnly(std::uint32_t width, std::uint32_t height) {
  std::string ihdr = "IHDR";
  for (std::uint32_t v : {width, height}) {
    // PNG stores numbers with the highest byte first: 100000 is written as 00 01 86 A0.
    for (int shift = 24; shift >= 0; shift -= 8) ihdr += static_cast<char>((v >> shift) & 0xFF);
  }
  // The explicit length keeps the zero bytes, which would otherwise end the literal.
  ihdr += std::string("\x08\x02\x00\x00\x00", 5);
  // The checksum covers the chunk's type and data but not its length, so it is taken before the
  // signature and length are put in front.
  const std::uint32_t crc = static_cast<std::uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(ihdr.data()), static_cast<unsigned>(ihdr.size())));
  // Twelve bytes: the signature of eight, then the chunk's length of 13, which is two sizes of
  // four bytes and the five bytes after them.
  std::string png = std::string("\x89PNG\r\n\x1A\n\0\0\0\x0D", 12) + ihdr;
  for (int shift = 24; shift >= 0; shift -= 8) png += static_cast<char>((crc >> shift) & 0xFF);
  return png;
}

// Sides of 16 and 48 pixels, and at most 25,000,000 pixels in the source. The avatars come out in
// the order of the sizes.
const AvatarOptions kSizes{{16, 48}, 25000000};

struct formatCase {
  const char* label;
  const char* suffix;
};

class AcceptedFormatTest : public ::testing::TestWithParam<formatCase> {};

// A wide image is cropped to its centre, not squeezed: the middle third is
// all that is left, at each size, as WebP.
TEST_P(AcceptedFormatTest, MakesCentredSquaresOfEverySizeAsWebp) {
  // The source is 60 × 20, so its centred square is exactly the green piece. Squeezing the whole
  // width would bring red and blue in at the sides.
  const std::string bytes =
      saved(joined({filled(20, 20, kRed), filled(20, 20, kGreen), filled(20, 20, kBlue)}, VIPS_DIRECTION_HORIZONTAL),
            GetParam().suffix);
  const image::Avatars made = image::MakeAvatars(bytes, kSizes);
  ASSERT_EQ(made.outcome, AvatarOutcome::kOk);
  ASSERT_EQ(made.webp.size(), 2u);
  for (std::size_t i = 0; i < made.webp.size(); ++i) {
    const int size = kSizes.sizes[i];
    EXPECT_EQ(image::SniffFormat(made.webp[i]), image::Format::kWebp);
    VipsImage* avatar = loadedWebp(made.webp[i]);
    ASSERT_NE(avatar, nullptr);
    EXPECT_EQ(vips_image_get_width(avatar), size);
    EXPECT_EQ(vips_image_get_height(avatar), size);
    // Two points close to opposite corners and the centre. The corners would show a crop that is
    // off to one side.
    for (const auto& [x, y] : {std::pair{2, 2}, std::pair{size / 2, size / 2}, std::pair{size - 3, size - 3}}) {
      EXPECT_TRUE(near(pixelAt(avatar, x, y), kGreen)) << "at " << x << "," << y;
    }
    g_object_unref(avatar);
  }
}

// The header read before any decoder: what the encoder wrote, in each format
// (a lossy WebP's header differs from a lossless one's).
TEST_P(AcceptedFormatTest, TheDeclaredSizeIsTheWrittenOne) {
  for (const char* suffix : {GetParam().suffix, ".webp[Q=50]"}) {
    // The sides are unequal, so a width and height read in the wrong order would fail.
    const std::string bytes = saved(filled(37, 23, kBlue), suffix);
    const std::optional<image::Dimensions> size = image::DeclaredSize(bytes, image::SniffFormat(bytes));
    ASSERT_TRUE(size.has_value()) << suffix;
    EXPECT_EQ(size->width, 37) << suffix;
    EXPECT_EQ(size->height, 23) << suffix;
    // Eight bytes end before the size in each of these formats, so there must be no answer.
    EXPECT_FALSE(image::DeclaredSize(bytes.substr(0, 8), image::SniffFormat(bytes)).has_value()) << suffix;
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, AcceptedFormatTest,
                         ::testing::Values(formatCase{"Png", ".png"}, formatCase{"Jpeg", ".jpg[Q=95]"},
                                           formatCase{"Webp", ".webp[lossless]"}, formatCase{"Gif", ".gif"}),
                         [](const auto& info) { return std::string(info.param.label); });

// A long thin image gives its centre: the square is cut before the scaling
// (scaled first, 1 × 65,535 pixels at 128 high would be a billion).
TEST(AvatarTest, ALongThinImageGivesItsCentre) {
  // The source is 2 × 9000 and green fills rows 3000 to 5999, so the 2 × 2 square at the centre
  // lies well inside it. It is then enlarged to 48 × 48.
  const std::string png =
      saved(joined({filled(2, 3000, kRed), filled(2, 3000, kGreen), filled(2, 3000, kBlue)}, VIPS_DIRECTION_VERTICAL),
            ".png");
  const image::Avatars made = image::MakeAvatars(png, kSizes);
  ASSERT_EQ(made.outcome, AvatarOutcome::kOk);
  VipsImage* avatar = loadedWebp(made.webp.back());
  EXPECT_EQ(vips_image_get_width(avatar), 48);
  EXPECT_TRUE(near(pixelAt(avatar, 0, 0), kGreen));
  EXPECT_TRUE(near(pixelAt(avatar, 47, 47), kGreen));
  g_object_unref(avatar);
}

TEST(AvatarTest, AnAnimationGivesItsFirstFrame) {
  VipsImage* frames = joined({filled(24, 24, kRed), filled(24, 24, kBlue)}, VIPS_DIRECTION_VERTICAL);
  // Tells the GIF writer that the 24 × 48 strip is two frames of 24 rows. Without it the file
  // would be one tall picture, and its centred square would be half red and half blue.
  vips_image_set_int(frames, "page-height", 24);
  const std::string gif = saved(frames, ".gif");
  const image::Avatars made = image::MakeAvatars(gif, kSizes);
  ASSERT_EQ(made.outcome, AvatarOutcome::kOk);
  VipsImage* avatar = loadedWebp(made.webp.back());
  EXPECT_EQ(vips_image_get_height(avatar), 48);
  EXPECT_TRUE(near(pixelAt(avatar, 24, 24), kRed));
  g_object_unref(avatar);
}

TEST(AvatarTest, DropsTheMetadata) {
  VipsImage* source = filled(32, 32, kBlue);
  vips_image_set_string(source, "exif-ifd0-ImageDescription", "where the owner lives");
  const std::string comment = "a comment of the camera";
  vips_image_set_blob_copy(source, VIPS_META_XMP_NAME, comment.data(), comment.size());
  const std::string jpeg = saved(source, ".jpg");
  // Makes sure the comment really got into the source; otherwise its absence from the avatars
  // would prove nothing.
  ASSERT_NE(jpeg.find("a comment of the camera"), std::string::npos);
  const image::Avatars made = image::MakeAvatars(jpeg, kSizes);
  ASSERT_EQ(made.outcome, AvatarOutcome::kOk);
  for (const std::string& webp : made.webp) {
    EXPECT_EQ(webp.find("a comment of the camera"), std::string::npos);
    // EXIF, XMP and ICCP are the names of the WebP chunks that hold metadata and colour profiles.
    EXPECT_EQ(webp.find("EXIF"), std::string::npos);
    EXPECT_EQ(webp.find("XMP"), std::string::npos);
    EXPECT_EQ(webp.find("ICCP"), std::string::npos);
  }
}

struct refusedCase {
  const char* label;
  std::string bytes;
  AvatarOutcome outcome;
};

// The pixel count is judged before decoding: 100000 × 100000 is 10^10 and gives kTooLarge although
// no pixel data follows. An 8 × 8 header is within the limit, so the missing data makes it
// kNotImage. Cutting 20 bytes off the PNG removes its 12-byte end chunk and part of the chunk
// before.
std::vector<refusedCase> refusedCases() {
  const std::string jpeg = saved(filled(64, 64, kGreen), ".jpg");
  const std::string png = saved(filled(64, 64, kGreen), ".png");
  return {
      {"Svg", R"(<svg xmlns="http://www.w3.org/2000/svg" width="9" height="9"><rect width="9" height="9"/></svg>)",
       AvatarOutcome::kNotImage},
      {"Html", "<!doctype html><html><body><img src=x></body></html>", AvatarOutcome::kNotImage},
      {"Empty", "", AvatarOutcome::kNotImage},
      {"TruncatedJpeg", jpeg.substr(0, jpeg.size() / 2), AvatarOutcome::kNotImage},
      {"TruncatedPng", png.substr(0, png.size() - 20), AvatarOutcome::kNotImage},
      {"JpegMagicThenJunk", std::string("\xFF\xD8\xFF") + std::string(200, 'x'), AvatarOutcome::kNotImage},
      {"HugePngHeader", pngHeaderOnly(100000, 100000), AvatarOutcome::kTooLarge},
      // Their product overflows 64 bits.
      {"LargestPngHeader", pngHeaderOnly(0xFFFFFFFF, 0xFFFFFFFF), AvatarOutcome::kTooLarge},
      {"HeaderOnlyPng", pngHeaderOnly(8, 8), AvatarOutcome::kNotImage},
  };
}

class RefusedTest : public ::testing::TestWithParam<refusedCase> {};

TEST_P(RefusedTest, IsRefusedWithItsOutcome) {
  const image::Avatars made = image::MakeAvatars(GetParam().bytes, kSizes);
  EXPECT_EQ(made.outcome, GetParam().outcome);
  // A refusal carries no avatars at all, not even for some of the sizes.
  EXPECT_TRUE(made.webp.empty());
}

// The labels become test names, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Images, RefusedTest, ::testing::ValuesIn(refusedCases()),
                         [](const auto& info) { return std::string(info.param.label); });

// The limit is on the header's width × height: one pixel over is refused.
TEST(AvatarTest, ThePixelLimitIsInclusive) {
  // 30 × 20 is 600 pixels: a limit of 600 accepts it and 599 does not.
  const std::string png = saved(filled(30, 20, kRed), ".png");
  EXPECT_EQ(image::MakeAvatars(png, AvatarOptions{{16}, 600}).outcome, AvatarOutcome::kOk);
  EXPECT_EQ(image::MakeAvatars(png, AvatarOptions{{16}, 599}).outcome, AvatarOutcome::kTooLarge);
}

}  // namespace
