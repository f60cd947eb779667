#include "platform/desktop/image/PngDecoder.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/desktop/image/DecodeSteps.h"
#include "platform/desktop/image/RowReducer.h"

namespace Pelmora::Platform::Desktop {
namespace {

using Bytes = std::span<const std::uint8_t>;

struct PngReadError {
  char message[200] = "unknown error";
};

[[noreturn]] void OnPngError(png_structp png, png_const_charp message) {
  auto* error = static_cast<PngReadError*>(png_get_error_ptr(png));
  std::snprintf(error->message, sizeof error->message, "%s", message);
  png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

struct PngSource {
  Bytes bytes;
  std::size_t offset = 0;
};

void ReadPngBytes(png_structp png, png_bytep out, png_size_t wanted) {
  auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
  if (wanted > source->bytes.size() - source->offset) png_error(png, "the file ends early");
  std::memcpy(out, source->bytes.data() + source->offset, wanted);
  source->offset += wanted;
}

// The whole picture through libpng's simplified reader: for interlaced files, whose rows only
// come together in the last pass.
TextureDecodeResult DecodePngWhole(Bytes bytes, const TextureDecodeOptions& options) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
    return DecodeFailure("Could not decode PNG picture: " + std::string(image.message));
  image.format = PNG_FORMAT_RGBA;
  auto texture = MakeTexture(static_cast<int>(image.width), static_cast<int>(image.height));
  if (!png_image_finish_read(&image, nullptr, texture->rgba.data(), 0, nullptr)) {
    std::string message = image.message;
    png_image_free(&image);
    return DecodeFailure("Could not decode PNG picture: " + message);
  }
  return FinishDecode(std::move(texture), options);
}

}  // namespace

// Row by row into the texture, or into the reducing filter when the picture is larger than
// the texture may be: the full-size picture never exists.
TextureDecodeResult DecodePng(Bytes bytes, const TextureDecodeOptions& options) {
  PngReadError error;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &error, OnPngError, OnPngWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return DecodeFailure("Could not decode PNG picture: out of memory");
  }
  struct Cleanup {
    png_structp& png;
    png_infop& info;
    ~Cleanup() { png_destroy_read_struct(&png, &info, nullptr); }
  } cleanup{png, info};
  PngSource source{bytes};
  // Declared before the jump point: what a longjmp skips must need no destructor of its own.
  std::vector<std::uint8_t> row;
  std::optional<RowReducer> reducer;
  std::shared_ptr<Texture> texture;
  bool whole = false;
  if (setjmp(png_jmpbuf(png))) return DecodeFailure("Could not decode PNG picture: " + std::string(error.message));
  png_set_read_fn(png, &source, ReadPngBytes);
  png_read_info(png, info);
  const png_uint_32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
  if (auto check = CheckPixelCount("PNG", width, height, options); !check) return DecodeFailure(check.error());
  if (png_get_interlace_type(png, info) != PNG_INTERLACE_NONE) {
    whole = true;
  } else {
    // Everything to 8-bit RGBA, as the simplified reader gives it; a picture with no alpha
    // channel and no transparent colour that is to be reduced stays RGB, which the filter
    // averages without weighting.
    const PixelSize fit = FitWithin(static_cast<int>(width), static_cast<int>(height), options.maxSide);
    const bool reduce = fit.width != static_cast<int>(width) || fit.height != static_cast<int>(height);
    const bool opaque =
        !(png_get_color_type(png, info) & PNG_COLOR_MASK_ALPHA) && !png_get_valid(png, info, PNG_INFO_tRNS);
    const int channels = reduce && opaque ? 3 : 4;
    png_set_expand(png);
    png_set_scale_16(png);
    png_set_gray_to_rgb(png);
    if (channels == 4) png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != std::size_t{width} * channels) png_error(png, "unexpected pixel layout");
    if (!reduce) {
      texture = MakeTexture(fit.width, fit.height);
      for (png_uint_32 y = 0; y < height; ++y) png_read_row(png, &texture->rgba[std::size_t{y} * width * 4], nullptr);
    } else {
      row.resize(std::size_t{width} * channels);
      reducer.emplace(static_cast<int>(width), static_cast<int>(height), fit, channels);
      for (png_uint_32 y = 0; y < height; ++y) {
        png_read_row(png, row.data(), nullptr);
        reducer->AddRow(row.data());
      }
      texture = reducer->Result();
    }
  }
  if (whole) return DecodePngWhole(bytes, options);
  return texture;
}

}  // namespace Pelmora::Platform::Desktop
