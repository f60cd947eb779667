#pragma once

#include <png.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <stdexcept>
#include <vector>

// Pictures made in memory for the benchmarks: what a camera or a scanner hands the shop.
namespace Pelmora::Bench {

struct PictureSize {
  int width;
  int height;
  const char* name;
};
inline constexpr PictureSize k12MP{4000, 3000, "12MP"};
inline constexpr PictureSize k24MP{6000, 4000, "24MP"};

// Smooth gradients with sensor-like noise of +-`noise`, so the entropy coders have a photo's
// amount of work. RGB, rows top to bottom.
inline std::vector<std::uint8_t> PhotoRgb(PictureSize size, int noise) {
  std::vector<std::uint8_t> rgb(std::size_t(size.width) * size.height * 3);
  std::mt19937 random(7);
  std::uniform_int_distribution<int> jitter(-noise, noise);
  for (int y = 0; y < size.height; ++y)
    for (int x = 0; x < size.width; ++x) {
      std::uint8_t* p = &rgb[(std::size_t(y) * size.width + x) * 3];
      const int base[] = {x * 255 / size.width, y * 255 / size.height, (x + y) * 255 / (size.width + size.height)};
      for (int c = 0; c < 3; ++c) p[c] = static_cast<std::uint8_t>(std::clamp(base[c] + jitter(random), 0, 255));
    }
  return rgb;
}

// Compressed as a camera would: 4:2:0, quality 90. The default noise is a high-sensitivity
// picture's; a low one (2) gives the smooth content of a daylight picture, which codes to far
// fewer coefficients.
inline std::vector<std::uint8_t> CameraJpeg(PictureSize size, int noise = 12) {
  const auto rgb = PhotoRgb(size, noise);
  tjhandle handle = tjInitCompress();
  unsigned char* out = nullptr;
  unsigned long length = 0;
  if (tjCompress2(handle, rgb.data(), size.width, 0, size.height, TJPF_RGB, &out, &length, TJSAMP_420, 90, 0) != 0)
    throw std::runtime_error(tjGetErrorStr2(handle));
  std::vector<std::uint8_t> bytes(out, out + length);
  tjFree(out);
  tjDestroy(handle);
  return bytes;
}

// An RGB PNG with libpng's default filters and compression; less noise than the JPEG, as a
// scan saved losslessly has, so it stays a size a shop would serve.
inline std::vector<std::uint8_t> ScanPng(PictureSize size) {
  const auto rgb = PhotoRgb(size, 3);
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(size.width);
  image.height = static_cast<png_uint_32>(size.height);
  image.format = PNG_FORMAT_RGB;
  png_alloc_size_t length = 0;
  if (!png_image_write_to_memory(&image, nullptr, &length, 0, rgb.data(), 0, nullptr))
    throw std::runtime_error(image.message);
  std::vector<std::uint8_t> bytes(length);
  if (!png_image_write_to_memory(&image, bytes.data(), &length, 0, rgb.data(), 0, nullptr))
    throw std::runtime_error(image.message);
  bytes.resize(length);
  return bytes;
}

}  // namespace Pelmora::Bench
