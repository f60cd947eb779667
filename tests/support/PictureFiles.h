/*
 * Draws a pattern of four coloured quadrants, encodes pictures as PNG, JPEG or GIF in memory, and
 * checks pixels against the pattern. A test takes the bytes from an encoder, has the code under
 * test decode them, and passes the resulting texture to HasQuadrants, which samples it through
 * PixelAt and compares with Near. Textures are RGBA, four bytes a pixel, rows from top to bottom
 * without padding, and the encoders and PixelAt rely on that layout.
 */
#pragma once

#include <gif_lib.h>
#include <gtest/gtest.h>
#include <png.h>
#include <turbojpeg.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "platform/services/Texture.h"

// Pictures made in memory for the decoder and download tests.
namespace Pelmora::Testing {

using Rgba = std::array<std::uint8_t, 4>;

// Four quadrants, so that size, orientation and colour all show after decoding and reducing.
inline constexpr Rgba kTopLeft{220, 30, 30, 255}, kTopRight{30, 200, 40, 255}, kBottomLeft{20, 40, 210, 255},
    kBottomRight{240, 240, 240, 255};

inline Platform::Texture Quadrants(int width, int height) {
  // The cast comes first so that the product is computed in std::size_t and not in int.
  Platform::Texture t{width, height, std::vector<std::uint8_t>(std::size_t(width) * height * 4)};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // Halves round down, so an odd size gives the extra column or row to the right or bottom: at
      // width 5, columns 0 and 1 are left, 2 to 4 right.
      const Rgba& c =
          y < height / 2 ? (x < width / 2 ? kTopLeft : kTopRight) : (x < width / 2 ? kBottomLeft : kBottomRight);
      std::memcpy(&t.rgba[(std::size_t(y) * width + x) * 4], c.data(), 4);
    }
  return t;
}

inline Rgba PixelAt(const Platform::Texture& t, int x, int y) {
  // No bounds check: x and y must lie inside the texture.
  const std::uint8_t* p = &t.rgba[(std::size_t(y) * t.width + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

inline bool Near(const Rgba& a, const Rgba& b, int tolerance) {
  // Alpha counts as well, and a difference equal to the tolerance still passes.
  for (int i = 0; i < 4; ++i)
    if (std::abs(int(a[i]) - int(b[i])) > tolerance) return false;
  return true;
}

// The colours at the centres of the four quadrants match the pattern.
inline ::testing::AssertionResult HasQuadrants(const Platform::Texture& t, int tolerance) {
  // For 40 x 20 pixels these are columns 10 and 30, rows 5 and 15, far from the borders where
  // scaling or JPEG compression mixes neighbouring colours.
  const int qx[] = {t.width / 4, t.width * 3 / 4}, qy[] = {t.height / 4, t.height * 3 / 4};
  const Rgba expected[2][2] = {{kTopLeft, kTopRight}, {kBottomLeft, kBottomRight}};
  for (int row = 0; row < 2; ++row)
    for (int col = 0; col < 2; ++col) {
      const Rgba got = PixelAt(t, qx[col], qy[row]);
      if (!Near(got, expected[row][col], tolerance))
        return ::testing::AssertionFailure() << "quadrant " << row << "," << col << " is " << int(got[0]) << ","
                                             << int(got[1]) << "," << int(got[2]) << "," << int(got[3]);
    }
  return ::testing::AssertionSuccess();
}

inline std::vector<std::uint8_t> EncodePng(const Platform::Texture& t) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = t.width;
  image.height = t.height;
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  // With a null buffer libpng only computes the size needed; the second call writes the file. The
  // row stride of 0 stands for tightly packed rows.
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, t.rgba.data(), 0, nullptr)) throw std::runtime_error("png");
  std::vector<std::uint8_t> out(size);
  if (!png_image_write_to_memory(&image, out.data(), &size, 0, t.rgba.data(), 0, nullptr))
    throw std::runtime_error("png");
  // The second call leaves the number of bytes really written in `size`.
  out.resize(size);
  return out;
}

inline std::vector<std::uint8_t> EncodeJpeg(const Platform::Texture& t, int quality = 92) {
  tjhandle handle = tjInitCompress();
  unsigned char* jpeg = nullptr;
  unsigned long size = 0;
  // A null `jpeg` lets TurboJPEG allocate the buffer, and pitch 0 means packed rows. TJSAMP_444
  // keeps colour at full resolution, so it does not bleed across quadrant borders through
  // subsampling. Alpha is lost, as JPEG has none.
  const int rc =
      tjCompress2(handle, t.rgba.data(), t.width, 0, t.height, TJPF_RGBA, &jpeg, &size, TJSAMP_444, quality, 0);
  // Copied before the buffer is freed, and empty on failure; the throw waits until buffer and
  // handle are released.
  std::vector<std::uint8_t> out(jpeg, jpeg + (rc == 0 ? size : 0));
  tjFree(jpeg);
  tjDestroy(handle);
  if (rc != 0) throw std::runtime_error("jpeg");
  return out;
}

// A one-frame GIF of palette indices, optionally with a transparent index and interlaced rows.
inline std::vector<std::uint8_t> EncodeGif(int width, int height, const std::vector<Rgba>& palette,
                                           const std::vector<std::uint8_t>& indices, int transparent = -1,
                                           bool interlace = false) {
  std::vector<std::uint8_t> out;
  // giflib hands over its output in pieces; UserData is the `&out` given to EGifOpen, and
  // returning `n` reports the whole piece as written.
  auto write = [](GifFileType* gif, const GifByteType* data, int n) {
    auto* sink = static_cast<std::vector<std::uint8_t>*>(gif->UserData);
    sink->insert(sink->end(), data, data + n);
    return n;
  };
  int error = 0;
  GifFileType* gif = EGifOpen(&out, write, &error);
  // Always a full table of 256, with black for the entries the palette does not fill; the palette
  // must not hold more than that.
  std::vector<GifColorType> colours(256);
  for (std::size_t i = 0; i < palette.size(); ++i) colours[i] = {palette[i][0], palette[i][1], palette[i][2]};
  ColorMapObject* map = GifMakeMapObject(256, colours.data());
  // Selects GIF89a, which the transparency extension belongs to; it has to precede the screen
  // descriptor, since the header is written with that.
  EGifSetGifVersion(gif, true);
  EGifPutScreenDesc(gif, width, height, 8, 0, map);
  if (transparent >= 0) {
    // A graphics control block applies to the image that follows it, so it goes out before the
    // image descriptor.
    GraphicsControlBlock gcb{DISPOSAL_UNSPECIFIED, false, 0, transparent};
    GifByteType block[4];
    EGifGCBToExtension(&gcb, block);
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, block);
  }
  EGifPutImageDesc(gif, 0, 0, width, height, interlace, nullptr);
  // An interlaced frame is written in pass order: every 8th row from 0, from 4, every 4th from 2, every 2nd from 1.
  std::vector<int> rows;
  if (interlace) {
    // A height of 8 gives the rows 0, 4, 2, 6, 1, 3, 5, 7.
    for (int start : {0, 4, 2, 1})
      for (int y = start; y < height; y += (start == 0 || start == 4) ? 8 : start == 2 ? 4 : 2) rows.push_back(y);
  } else {
    for (int y = 0; y < height; ++y) rows.push_back(y);
  }
  for (int y : rows) EGifPutLine(gif, const_cast<GifByteType*>(&indices[std::size_t(y) * width]), width);
  // Closing writes the GIF's trailer into `out` and frees `gif`; the colour map made above is
  // still ours to free.
  EGifCloseFile(gif, &error);
  GifFreeMapObject(map);
  return out;
}

// The quadrant pattern as a GIF: palette 0..3 are the quadrant colours.
inline std::vector<std::uint8_t> QuadrantsGif(int width, int height, bool interlace = false) {
  std::vector<std::uint8_t> indices(std::size_t(width) * height);
  // The row adds 0 or 2 and the column 0 or 1, so the bottom right quadrant gets index 3,
  // kBottomRight in the palette below.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      indices[std::size_t(y) * width + x] = (y < height / 2 ? 0 : 2) + (x < width / 2 ? 0 : 1);
  return EncodeGif(width, height, {kTopLeft, kTopRight, kBottomLeft, kBottomRight}, indices, -1, interlace);
}

}  // namespace Pelmora::Testing
