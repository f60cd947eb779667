#pragma once

#include <png.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <vector>

#include "platform/desktop/room/RoomRenderer.h"
#include "platform/services/Texture.h"

namespace Pelmora::Testing {

// Makes a libpng writer append its file to `out`.
inline void WritePngInto(png_structp png, std::vector<std::uint8_t>& out) {
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, png_size_t n) {
        auto* bytes = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(p));
        bytes->insert(bytes->end(), data, data + n);
      },
      nullptr);
}

// A picture of one colour in any size, written a row at a time: one bit a pixel of a one-colour
// palette, so even 20000 x 20000 pixels make a file of kilobytes, cheaply.
inline std::vector<std::uint8_t> OneColourPng(int width, int height, const std::array<std::uint8_t, 3>& colour) {
  std::vector<std::uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  WritePngInto(png, out);
  png_set_IHDR(png, info, width, height, 1, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_color palette{colour[0], colour[1], colour[2]};
  png_set_PLTE(png, info, &palette, 1);
  png_write_info(png, info);
  const std::vector<std::uint8_t> row((std::size_t(width) + 7) / 8);
  for (int y = 0; y < height; ++y) png_write_row(png, row.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// Reads a PNG file back as RGB, rows top to bottom; none when it is no readable PNG.
inline std::optional<Platform::Desktop::RgbImage> ReadPng(const std::filesystem::path& file) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, file.c_str())) return std::nullopt;
  png.format = PNG_FORMAT_RGB;
  Platform::Desktop::RgbImage image;
  image.width = static_cast<int>(png.width);
  image.height = static_cast<int>(png.height);
  image.rgb.resize(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, image.rgb.data(), 0, nullptr)) {
    png_image_free(&png);
    return std::nullopt;
  }
  return image;
}

using Rgb = std::array<int, 3>;

inline Rgb PixelAt(const Platform::Desktop::RgbImage& image, int column, int row) {
  const std::size_t i = (static_cast<std::size_t>(row) * image.width + column) * 3;
  return {image.rgb[i], image.rgb[i + 1], image.rgb[i + 2]};
}

inline bool Near(const Rgb& a, const Rgb& b, int tolerance = 6) {
  for (int i = 0; i < 3; ++i)
    if (std::abs(a[i] - b[i]) > tolerance) return false;
  return true;
}

// Whether `pixel` is `colour` made lighter or darker (lit, in shade), within `tolerance`.
inline bool ShadeOf(const Rgb& pixel, const Rgb& colour, int tolerance = 6) {
  const double k = static_cast<double>(pixel[0] * colour[0] + pixel[1] * colour[1] + pixel[2] * colour[2]) /
                   (colour[0] * colour[0] + colour[1] * colour[1] + colour[2] * colour[2]);
  for (int i = 0; i < 3; ++i)
    if (std::abs(pixel[i] - k * colour[i]) > tolerance) return false;
  return true;
}

// The default room's sofa, its blue-grey fabric lit or in shade: blue well above red, which
// neither the wall, the floor nor the sofa's wooden legs show.
inline bool SofaFabric(const Rgb& p) { return p[2] >= p[0] + 12 && p[2] >= 40 && p[2] <= 160; }

// The first and last index along a row or column where `colour` shows, and how often it shows.
struct Span {
  int first = -1;
  int last = -1;
  int count = 0;
  int Width() const { return count ? last - first + 1 : 0; }
  double Centre() const { return (first + last + 1) / 2.0; }  // in pixel edges
};

// What is not the wall along a row (the artworks, between their first and last column), the wall
// read at the row's left end and lit or shaded within `tolerance`.
inline Span NotWallAlongRow(const Platform::Desktop::RgbImage& image, int row, int tolerance = 4) {
  const Rgb wall = PixelAt(image, 5, row);
  Span span;
  for (int column = 0; column < image.width; ++column)
    if (!ShadeOf(PixelAt(image, column, row), wall, tolerance)) {
      if (span.first < 0) span.first = column;
      span.last = column;
      ++span.count;
    }
  return span;
}

inline Span RowSpan(const Platform::Desktop::RgbImage& image, int row, const Rgb& colour) {
  Span span;
  for (int c = 0; c < image.width; ++c)
    if (Near(PixelAt(image, c, row), colour)) {
      if (span.first < 0) span.first = c;
      span.last = c;
      ++span.count;
    }
  return span;
}

inline Span ColumnSpan(const Platform::Desktop::RgbImage& image, int column, const Rgb& colour) {
  Span span;
  for (int r = 0; r < image.height; ++r)
    if (Near(PixelAt(image, column, r), colour)) {
      if (span.first < 0) span.first = r;
      span.last = r;
      ++span.count;
    }
  return span;
}

// A texture of one colour, or of four quadrants (top left, top right, bottom left, bottom right).
inline std::shared_ptr<const Platform::Texture> SolidTexture(int width, int height, const Rgb& colour) {
  auto texture = std::make_shared<Platform::Texture>();
  texture->width = width;
  texture->height = height;
  texture->rgba.resize(static_cast<std::size_t>(width) * height * 4);
  for (std::size_t i = 0; i < texture->rgba.size(); i += 4) {
    for (int k = 0; k < 3; ++k) texture->rgba[i + k] = static_cast<std::uint8_t>(colour[k]);
    texture->rgba[i + 3] = 255;
  }
  return texture;
}

inline std::shared_ptr<const Platform::Texture> QuadrantTexture(int width, int height,
                                                                const std::array<Rgb, 4>& quadrants) {
  auto texture = std::make_shared<Platform::Texture>();
  texture->width = width;
  texture->height = height;
  texture->rgba.resize(static_cast<std::size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const Rgb& c = quadrants[(y < height / 2 ? 0 : 2) + (x < width / 2 ? 0 : 1)];
      std::uint8_t* p = &texture->rgba[(static_cast<std::size_t>(y) * width + x) * 4];
      for (int k = 0; k < 3; ++k) p[k] = static_cast<std::uint8_t>(c[k]);
      p[3] = 255;
    }
  return texture;
}

}  // namespace Pelmora::Testing
