#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "platform/desktop/image/RowReducer.h"

namespace Pelmora::Platform::Desktop {
namespace {

enum class Alpha { Opaque, Random, Transparent, Sparse };

// Random RGBA pixels; the alpha channel as the case asks.
std::vector<std::uint8_t> Pixels(int width, int height, Alpha alpha, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> byte(0, 255);
  std::vector<std::uint8_t> rgba(std::size_t(width) * height * 4);
  for (std::size_t i = 0; i < rgba.size(); i += 4) {
    for (int c = 0; c < 3; ++c) rgba[i + c] = static_cast<std::uint8_t>(byte(random));
    const int a = byte(random);
    rgba[i + 3] = alpha == Alpha::Opaque        ? 255
                  : alpha == Alpha::Transparent ? 0
                  : alpha == Alpha::Sparse      ? (a < 20 ? a : 0)
                                                : a;
  }
  return rgba;
}

// The box filter written plainly: each output pixel covers source columns [x*sw/tw,
// (x+1)*sw/tw) and the same for rows; colours are averaged weighted by alpha, each mean
// rounded half up, and a fully transparent pixel is black.
std::vector<std::uint8_t> Expected(const std::vector<std::uint8_t>& rgba, int sw, int sh, int tw, int th) {
  std::vector<std::uint8_t> out(std::size_t(tw) * th * 4);
  for (int y = 0; y < th; ++y)
    for (int x = 0; x < tw; ++x) {
      const std::uint64_t x0 = std::uint64_t(x) * sw / tw, x1 = std::uint64_t(x + 1) * sw / tw;
      const std::uint64_t y0 = std::uint64_t(y) * sh / th, y1 = std::uint64_t(y + 1) * sh / th;
      std::uint64_t sums[4] = {};
      for (std::uint64_t sy = y0; sy < y1; ++sy)
        for (std::uint64_t sx = x0; sx < x1; ++sx) {
          const std::uint8_t* p = &rgba[(sy * sw + sx) * 4];
          for (int c = 0; c < 3; ++c) sums[c] += std::uint64_t(p[c]) * p[3];
          sums[3] += p[3];
        }
      std::uint8_t* q = &out[(std::size_t(y) * tw + x) * 4];
      const std::uint64_t a = sums[3], count = (x1 - x0) * (y1 - y0);
      for (int c = 0; c < 3; ++c) q[c] = a ? static_cast<std::uint8_t>((sums[c] + a / 2) / a) : 0;
      q[3] = static_cast<std::uint8_t>((a + count / 2) / count);
    }
  return out;
}

std::vector<std::uint8_t> Reduced(const std::vector<std::uint8_t>& pixels, int channels, int sw, int sh, int tw,
                                  int th) {
  RowReducer reducer(sw, sh, {tw, th}, channels);
  const std::size_t stride = std::size_t(sw) * channels;
  for (int y = 0; y < sh; ++y) reducer.AddRow(&pixels[y * stride]);
  auto texture = reducer.Result();
  EXPECT_EQ(texture->width, tw);
  EXPECT_EQ(texture->height, th);
  return texture->rgba;
}

std::vector<std::uint8_t> WithoutAlpha(const std::vector<std::uint8_t>& rgba) {
  std::vector<std::uint8_t> rgb;
  for (std::size_t i = 0; i < rgba.size(); i += 4) rgb.insert(rgb.end(), &rgba[i], &rgba[i] + 3);
  return rgb;
}

struct Case {
  const char* name;
  int sw, sh, tw, th;
  Alpha alpha;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class RowReducerMatchesThePlainFilter : public ::testing::TestWithParam<Case> {};

TEST_P(RowReducerMatchesThePlainFilter, ExactlyForEveryPixel) {
  const Case& c = GetParam();
  const auto rgba = Pixels(c.sw, c.sh, c.alpha, 11);
  EXPECT_EQ(Reduced(rgba, 4, c.sw, c.sh, c.tw, c.th), Expected(rgba, c.sw, c.sh, c.tw, c.th));
  // An opaque picture read without its alpha channel gives the same result, alpha 255.
  if (c.alpha == Alpha::Opaque) {
    EXPECT_EQ(Reduced(WithoutAlpha(rgba), 3, c.sw, c.sh, c.tw, c.th), Expected(rgba, c.sw, c.sh, c.tw, c.th));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RowReducerMatchesThePlainFilter,
    ::testing::Values(
        // A camera's 6000 x 4000 to 4096 x 2731 in small: boxes of one and two pixels.
        Case{"CameraRatioOpaque", 61, 40, 41, 27, Alpha::Opaque},
        Case{"CameraRatioAlpha", 61, 40, 41, 27, Alpha::Random}, Case{"HalvingOpaque", 64, 32, 32, 16, Alpha::Opaque},
        Case{"HalvingAlpha", 64, 32, 32, 16, Alpha::Random}, Case{"Unchanged", 9, 7, 9, 7, Alpha::Random},
        Case{"OneAxisOnly", 33, 5, 10, 5, Alpha::Opaque}, Case{"Transparent", 30, 20, 7, 5, Alpha::Transparent},
        // Nearly transparent boxes: small weights, where rounding shows.
        Case{"FaintAlpha", 40, 30, 13, 9, Alpha::Sparse},
        // Large boxes (1,900 pixels), past the quick reciprocals.
        Case{"LargeBoxesOpaque", 400, 95, 4, 2, Alpha::Opaque}, Case{"LargeBoxesAlpha", 400, 95, 4, 2, Alpha::Random},
        Case{"WholeToOnePixel", 37, 23, 1, 1, Alpha::Random},
        // More rows in one box than the 32-bit column sums of weighted colours hold.
        Case{"TallerThanTheColumnSumsHold", 2, 70'000, 1, 1, Alpha::Random},
        Case{"TallOpaque", 3, 70'000, 2, 3, Alpha::Opaque}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace Pelmora::Platform::Desktop
