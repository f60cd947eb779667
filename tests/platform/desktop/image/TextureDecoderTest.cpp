/*
 * Encodes small known pictures as PNG, JPEG and GIF, decodes them with DecodeTexture and checks
 * size, pixels and error text. Most inputs show four coloured quadrants, so a picture that is
 * flipped, shifted or has its channels swapped is noticed as well as one of the wrong size. Two
 * parameterised suites cover the formats with their reductions and the failures; single tests
 * cover transparency, equal averaging across PNG layouts and the arithmetic of FitWithin.
 */
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

#include "platform/desktop/image/TextureDecoder.h"
#include "support/PictureFiles.h"
#include "support/PngFile.h"

namespace Pelmora::Platform::Desktop {
namespace {

using namespace Pelmora::Testing;
using Encoder = std::function<std::vector<std::uint8_t>(int width, int height)>;

// These wrappers give the encoders one common signature, so that a SizeCase can hold any of them.
std::vector<std::uint8_t> Png(int w, int h) { return EncodePng(Quadrants(w, h)); }
std::vector<std::uint8_t> Jpeg(int w, int h) { return EncodeJpeg(Quadrants(w, h)); }
std::vector<std::uint8_t> Gif(int w, int h) { return QuadrantsGif(w, h); }
std::vector<std::uint8_t> InterlacedGif(int w, int h) { return QuadrantsGif(w, h, true); }

// The quadrants in one of the layouts PNG allows, each of which is read into 8-bit RGBA.
enum class PngLayout { Rgb8, Rgba16, Palette, InterlacedRgba8 };
// Builds the file row by row with libpng's low-level calls, which allow the bit depth, colour type
// and interlacing to be chosen. The pixels come from the same quadrants in each layout, so one
// check fits them all.
std::vector<std::uint8_t> PngIn(PngLayout layout, int w, int h) {
  const Texture t = Quadrants(w, h);
  std::vector<std::uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  WritePngInto(png, out);
  const int type = layout == PngLayout::Rgb8      ? PNG_COLOR_TYPE_RGB
                   : layout == PngLayout::Palette ? PNG_COLOR_TYPE_PALETTE
                                                  : PNG_COLOR_TYPE_RGBA;
  png_set_IHDR(png, info, w, h, layout == PngLayout::Rgba16 ? 16 : 8, type,
               layout == PngLayout::InterlacedRgba8 ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // The order matters: a colour's place in this array is its palette index, both in the table and
  // in the pixel data.
  const Rgba colours[] = {kTopLeft, kTopRight, kBottomLeft, kBottomRight};
  if (layout == PngLayout::Palette) {
    png_color palette[4];
    for (int i = 0; i < 4; ++i) palette[i] = {colours[i][0], colours[i][1], colours[i][2]};
    png_set_PLTE(png, info, palette, 4);
  }
  png_write_info(png, info);
  // A palette pixel is a single index byte. With Rgba16 a pixel takes 4 * 2 = 8 bytes, so a row of
  // 300 pixels has 2400.
  const int channels = layout == PngLayout::Rgb8 ? 3 : layout == PngLayout::Palette ? 1 : 4;
  const int bytesPerChannel = layout == PngLayout::Rgba16 ? 2 : 1;
  std::vector<std::vector<std::uint8_t>> rows(h,
                                              std::vector<std::uint8_t>(std::size_t(w) * channels * bytesPerChannel));
  std::vector<png_bytep> pointers;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const Rgba c = PixelAt(t, x, y);
      std::uint8_t* p = &rows[y][std::size_t(x) * channels * bytesPerChannel];
      // Relies on the quadrants holding nothing but these four colours; any other would get index
      // 4, which the palette does not have.
      if (layout == PngLayout::Palette) {
        *p = static_cast<std::uint8_t>(std::find(std::begin(colours), std::end(colours), c) - std::begin(colours));
        continue;
      }
      // For 16 bits the same byte is written twice, so 128 becomes 0x8080, or 128 * 257. That
      // comes back as exactly 128 whether the low byte is dropped or the value is scaled, which is
      // why the case can ask for tolerance 0.
      for (int i = 0; i < channels; ++i)
        for (int b = 0; b < bytesPerChannel; ++b) p[i * bytesPerChannel + b] = c[i];
    }
    // The pointer stays valid because all rows were allocated at full size before the loop.
    pointers.push_back(rows[y].data());
  }
  // The image is handed over whole, not row by row, because an interlaced file goes over the rows
  // in several passes.
  png_write_image(png, pointers.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// One picture to encode and the size it must decode to. A maxSide of 0 means no limit.
struct SizeCase {
  const char* name;
  Encoder encode;
  int width, height, maxSide;
  int expectedWidth, expectedHeight;
  int tolerance;  // per channel; JPEG is lossy
};

void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.name; }

class DecodedSize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(DecodedSize, PictureDecodesToTheExpectedSizeWithItsQuadrantsInPlace) {
  const SizeCase& c = GetParam();
  // Only the side limit is set; the pixel limit keeps its default.
  const auto result = DecodeTexture(c.encode(c.width, c.height), {.maxSide = c.maxSide});
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ((*result)->width, c.expectedWidth);
  EXPECT_EQ((*result)->height, c.expectedHeight);
  EXPECT_EQ((*result)->rgba.size(), std::size_t(c.expectedWidth) * c.expectedHeight * 4);
  // The right size alone would not show a picture that was mirrored or cut.
  EXPECT_TRUE(HasQuadrants(**result, c.tolerance));
}

// The shorter side is rounded to the nearest pixel: 300 x 200 within 100 gives 200 * 100 / 300 =
// 66.7, so 67. The JPEG limit of 2999 is chosen one below half of 6000, so that 1/2 just fails to
// fit and 1/4 is taken. The case names become test names and must therefore be unique and made of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Formats, DecodedSize,
    ::testing::Values(
        SizeCase{"Png", Png, 40, 30, 4096, 40, 30, 0}, SizeCase{"Jpeg", Jpeg, 40, 32, 4096, 40, 32, 6},
        SizeCase{"Gif", Gif, 40, 30, 4096, 40, 30, 0},
        SizeCase{"InterlacedGif", InterlacedGif, 40, 30, 4096, 40, 30, 0},
        // Larger than the side limit: reduced with proportions kept.
        SizeCase{"PngReduced", Png, 300, 200, 100, 100, 67, 0},
        SizeCase{"GifReducedPortrait", Gif, 200, 300, 100, 67, 100, 0},
        // JPEG decodes straight at the largest of 1/2, 1/4, 1/8 that fits.
        SizeCase{"JpegScaledHalf", Jpeg, 6000, 4000, 4096, 3000, 2000, 6},
        SizeCase{"JpegScaledQuarter", Jpeg, 6000, 4000, 2999, 1500, 1000, 6},
        // Even 1/8 is too large (125 x 63): decoded at 1/8, then reduced.
        SizeCase{"JpegBeyondSmallestScale", Jpeg, 1000, 504, 100, 100, 50, 6},
        SizeCase{"NoLimit", Png, 300, 200, 0, 300, 200, 0},
        // Every layout, read row by row (interlaced: whole) and reduced.
        SizeCase{"PngRgbReduced", std::bind_front(PngIn, PngLayout::Rgb8), 300, 200, 100, 100, 67, 0},
        SizeCase{"Png16BitReduced", std::bind_front(PngIn, PngLayout::Rgba16), 300, 200, 100, 100, 67, 0},
        SizeCase{"PngPaletteReduced", std::bind_front(PngIn, PngLayout::Palette), 300, 200, 100, 100, 67, 0},
        SizeCase{"PngInterlaced", std::bind_front(PngIn, PngLayout::InterlacedRgba8), 40, 30, 4096, 40, 30, 0},
        SizeCase{"PngInterlacedReduced", std::bind_front(PngIn, PngLayout::InterlacedRgba8), 300, 200, 100, 100, 67,
                 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TextureDecoder, TransparencySurvivesInPngAndGif) {
  Texture source = Quadrants(8, 8);
  source.rgba[3] = 0;        // pixel (0,0) fully transparent
  source.rgba[4 + 3] = 128;  // pixel (1,0) half
  auto png = DecodeTexture(EncodePng(source));
  ASSERT_TRUE(png) << png.error();
  EXPECT_EQ(PixelAt(**png, 0, 0)[3], 0);
  EXPECT_EQ(PixelAt(**png, 1, 0)[3], 128);

  // A 4 x 4 picture in the second colour, except for its first pixel, which uses the index marked
  // as transparent.
  std::vector<std::uint8_t> indices(16, 1);
  indices[0] = 0;
  auto gif = DecodeTexture(EncodeGif(4, 4, {kTopLeft, kTopRight}, indices, /*transparent=*/0));
  ASSERT_TRUE(gif) << gif.error();
  EXPECT_EQ(PixelAt(**gif, 0, 0)[3], 0);
  EXPECT_EQ(PixelAt(**gif, 1, 0), kTopRight);
}

TEST(TextureDecoder, ReducingDoesNotBleedTransparentColourIntoTheEdge) {
  // Left half opaque red, right half transparent with a green colour nobody should see.
  Texture source{4, 2, std::vector<std::uint8_t>(4 * 2 * 4)};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) {
      const Rgba c = x < 2 ? Rgba{255, 0, 0, 255} : Rgba{0, 255, 0, 0};
      std::memcpy(&source.rgba[(y * 4 + x) * 4], c.data(), 4);
    }
  source.rgba[(0 * 4 + 1) * 4 + 3] = 0;  // and one transparent pixel in the red half
  // Each output pixel covers a box of 2 x 2 source pixels, so 4 x 2 becomes 2 x 1.
  const auto result = DecodeTexture(EncodePng(source), {.maxSide = 2});
  ASSERT_TRUE(result) << result.error();
  ASSERT_EQ((*result)->width, 2);
  ASSERT_EQ((*result)->height, 1);
  // Three of the four pixels in the box are opaque: alpha is 3 * 255 / 4 = 191.25, so 191. Red
  // stays at 255 because colours are weighted by alpha and divided by its sum; a plain average of
  // weighted colours would darken it to 191.
  EXPECT_EQ(PixelAt(**result, 0, 0), (Rgba{255, 0, 0, 191}));
  // The whole box is transparent, so only its alpha is checked.
  EXPECT_EQ(PixelAt(**result, 1, 0)[3], 0);
}

// A picture in one of libpng's simplified formats, pixels given in that format.
std::vector<std::uint8_t> PngAs(png_uint_32 format, int w, int h, const std::vector<std::uint8_t>& pixels) {
  png_image image;
  // libpng expects the structure to be cleared before its version and the other fields are set.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = w;
  image.height = h;
  image.format = format;
  png_alloc_size_t size = 0;
  // With no buffer given, this call only reports how much memory the picture needs. The row stride
  // of 0 says that the rows are tightly packed.
  png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr);
  std::vector<std::uint8_t> out(size);
  EXPECT_TRUE(png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr)) << image.message;
  // The second call sets the size to the bytes really written, so anything beyond them is cut off.
  out.resize(size);
  return out;
}

TEST(TextureDecoder, OpaquePngIsReducedAlikeAsGreyRgbOrRgba) {
  // Grey and RGB pictures are read without an alpha channel and averaged unweighted; RGBA with
  // every pixel opaque goes through the weighted average. All three must give the same pixels.
  const int w = 301, h = 200;
  std::vector<std::uint8_t> grey, rgb, rgba;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // The values change with both x and y, so a box that starts a column or a row too far gives
      // a different mean.
      const auto v = static_cast<std::uint8_t>((x * 7 + y * 13) % 256);
      grey.push_back(v);
      rgb.insert(rgb.end(), {v, v, v});
      rgba.insert(rgba.end(), {v, v, v, 255});
    }
  std::vector<std::vector<std::uint8_t>> decoded;
  for (const auto& png :
       {PngAs(PNG_FORMAT_GRAY, w, h, grey), PngAs(PNG_FORMAT_RGB, w, h, rgb), PngAs(PNG_FORMAT_RGBA, w, h, rgba)}) {
    const auto result = DecodeTexture(png, {.maxSide = 100});
    ASSERT_TRUE(result) << result.error();
    ASSERT_EQ((*result)->width, 100);
    // 200 * 100 / 301 is 66.4, rounded down here to 66.
    ASSERT_EQ((*result)->height, 66);
    decoded.push_back((*result)->rgba);
  }
  // RGBA is the yardstick for the other two, and equality is exact: the two ways of averaging must
  // also round alike.
  EXPECT_EQ(decoded[0], decoded[2]);
  EXPECT_EQ(decoded[1], decoded[2]);
  // Box (0, 0) covers source pixels x 0..2, y 0..2 (values 0, 7, 14 plus 0, 13, 26): mean 20.
  EXPECT_EQ(PixelAt(Texture{100, 66, decoded[0]}, 0, 0), (Rgba{20, 20, 20, 255}));
}

// The bytes come from a function, so the input is made when its test runs and not while the cases
// are being registered.
struct FailureCase {
  const char* name;
  std::function<std::vector<std::uint8_t>()> bytes;
  std::uint64_t maxSourcePixels;
  const char* errorFragment;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class DecodeFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(DecodeFailure, GivesNoTextureAndSaysWhy) {
  const FailureCase& c = GetParam();
  const auto result = DecodeTexture(c.bytes(), {.maxSourcePixels = c.maxSourcePixels});
  ASSERT_FALSE(result);
  // Only a telling part of the message is required, so the wording around it may change.
  EXPECT_NE(result.error().find(c.errorFragment), std::string::npos) << result.error();
}

// Meant for a length below the current one; a larger one would add zero bytes instead of cutting.
std::vector<std::uint8_t> Truncated(std::vector<std::uint8_t> bytes, std::size_t keep) {
  bytes.resize(keep);
  return bytes;
}

// Garbage that starts like a JPEG gets past the choice of format and must fail in the decoder. The
// PNG cut to 60 bytes still has its signature and header, 33 bytes, so the failure comes from the
// data after them. The limit of 19999 is one below 200 * 100, which makes these the smallest
// possible excess.
INSTANTIATE_TEST_SUITE_P(
    Cases, DecodeFailure,
    ::testing::Values(
        FailureCase{"Empty", [] { return std::vector<std::uint8_t>{}; }, 100'000'000, "empty"},
        FailureCase{"NotAPicture", [] { return std::vector<std::uint8_t>{'<', 'h', 't', 'm', 'l', '>'}; }, 100'000'000,
                    "Unsupported picture format"},
        FailureCase{"JpegHeaderGarbage", [] { return std::vector<std::uint8_t>{0xFF, 0xD8, 0xFF, 0x00, 0x12, 0x34}; },
                    100'000'000, "Could not decode JPEG picture"},
        FailureCase{"TruncatedPng", [] { return Truncated(Png(64, 64), 60); }, 100'000'000,
                    "Could not decode PNG picture"},
        FailureCase{"TruncatedGif", [] { return Truncated(Gif(64, 64), 30); }, 100'000'000,
                    "Could not decode GIF picture"},
        FailureCase{"PngOverPixelLimit", [] { return Png(200, 100); }, 19'999,
                    "200 x 100 pixels exceeds the limit of 19999"},
        FailureCase{"JpegOverPixelLimit", [] { return Jpeg(200, 100); }, 19'999, "exceeds the limit of 19999 pixels"},
        FailureCase{"GifOverPixelLimit", [] { return Gif(200, 100); }, 19'999, "exceeds the limit of 19999 pixels"}),
    [](const auto& info) { return std::string(info.param.name); });

// The longer side becomes the limit and the other is rounded to the nearest: 4000 * 4096 / 6000 =
// 2730.7 gives 2731. For 10000 x 1 the short side would be 0.4 and round to nothing, so it is held
// at 1. A picture that already fits, or a limit of 0, leaves the size alone.
TEST(TextureDecoder, FitWithinKeepsProportionsAndNeverGoesBelowOnePixel) {
  struct Case {
    int w, h, max;
    PixelSize expected;
  } cases[] = {
      {4096, 4096, 4096, {4096, 4096}}, {4097, 10, 4096, {4096, 10}},     {10000, 1, 4096, {4096, 1}},
      {1, 10000, 4096, {1, 4096}},      {6000, 4000, 4096, {4096, 2731}}, {100, 50, 0, {100, 50}},
  };
  for (const auto& c : cases) EXPECT_EQ(FitWithin(c.w, c.h, c.max), c.expected) << c.w << "x" << c.h << " in " << c.max;
}

}  // namespace
}  // namespace Pelmora::Platform::Desktop
