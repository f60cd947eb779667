#include "platform/desktop/image/TextureDecoder.h"

#include <gif_lib.h>
#include <png.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

namespace Pelmora::Platform::Desktop {
namespace {

using Bytes = std::span<const std::uint8_t>;

TextureDecodeResult Failure(std::string error) { return {nullptr, std::move(error)}; }

bool StartsWith(Bytes bytes, std::initializer_list<std::uint8_t> signature) {
  return bytes.size() >= signature.size() && std::equal(signature.begin(), signature.end(), bytes.begin());
}

std::optional<std::string> CheckPixelCount(const char* format, std::uint64_t width, std::uint64_t height,
                                           const TextureDecodeOptions& options) {
  if (width == 0 || height == 0) return "Could not decode " + std::string(format) + " picture: it has no pixels.";
  if (width * height <= options.maxSourcePixels) return std::nullopt;
  return "Picture of " + std::to_string(width) + " x " + std::to_string(height) + " pixels exceeds the limit of " +
         std::to_string(options.maxSourcePixels) + " pixels.";
}

std::shared_ptr<Texture> MakeTexture(int width, int height) {
  auto texture = std::make_shared<Texture>();
  texture->width = width;
  texture->height = height;
  texture->rgba.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
  return texture;
}

// Source span [begin, end) of output index i when n source pixels shrink to m (m <= n).
std::pair<std::size_t, std::size_t> SourceSpan(std::size_t i, std::size_t n, std::size_t m) {
  const std::size_t begin = i * n / m;
  return {begin, std::max(begin + 1, (i + 1) * n / m)};
}

// Box filter: every output pixel averages the source pixels it covers. Colours are weighted
// by alpha so that transparent pixels do not bleed their (invisible) colour into the edges.
std::shared_ptr<Texture> Reduce(const Texture& source, PixelSize size) {
  auto out = MakeTexture(size.width, size.height);
  const std::size_t sw = source.width, sh = source.height, tw = size.width, th = size.height;
  std::vector<std::pair<std::size_t, std::size_t>> columns(tw);
  for (std::size_t x = 0; x < tw; ++x) columns[x] = SourceSpan(x, sw, tw);
  for (std::size_t y = 0; y < th; ++y) {
    const auto [y0, y1] = SourceSpan(y, sh, th);
    for (std::size_t x = 0; x < tw; ++x) {
      const auto [x0, x1] = columns[x];
      std::uint64_t r = 0, g = 0, b = 0, a = 0;
      for (std::size_t sy = y0; sy < y1; ++sy) {
        const std::uint8_t* p = &source.rgba[(sy * sw + x0) * 4];
        for (std::size_t sx = x0; sx < x1; ++sx, p += 4) {
          r += std::uint64_t{p[0]} * p[3];
          g += std::uint64_t{p[1]} * p[3];
          b += std::uint64_t{p[2]} * p[3];
          a += p[3];
        }
      }
      const std::uint64_t count = (y1 - y0) * (x1 - x0);
      std::uint8_t* q = &out->rgba[(y * tw + x) * 4];
      if (a > 0) {
        q[0] = static_cast<std::uint8_t>((r + a / 2) / a);
        q[1] = static_cast<std::uint8_t>((g + a / 2) / a);
        q[2] = static_cast<std::uint8_t>((b + a / 2) / a);
      }
      q[3] = static_cast<std::uint8_t>((a + count / 2) / count);
    }
  }
  return out;
}

TextureDecodeResult Finish(std::shared_ptr<Texture> texture, const TextureDecodeOptions& options) {
  const PixelSize fit = FitWithin(texture->width, texture->height, options.maxSide);
  if (fit.width != texture->width || fit.height != texture->height) texture = Reduce(*texture, fit);
  return {std::move(texture), {}};
}

// --- JPEG ---

struct TjDeleter {
  void operator()(void* handle) const { tjDestroy(handle); }
};

// The largest scaling factor whose result fits within maxSide, so the decoder never builds
// pixels that would be thrown away; the smallest one when none fits. Only 1/1, 1/2, 1/4 and
// 1/8: the other eighths cost as much as a whole decode or more (24 MP here: 5/8 201 ms, 3/4
// 214 ms, 7/8 277 ms, against 207 ms whole and 95 ms at 1/2).
tjscalingfactor ChooseScale(int width, int height, int maxSide) {
  int count = 0;
  const tjscalingfactor* factors = tjGetScalingFactors(&count);
  tjscalingfactor best{1, 1}, smallest{1, 1};
  bool found = false;
  auto less = [](tjscalingfactor a, tjscalingfactor b) { return a.num * b.denom < b.num * a.denom; };
  for (int i = 0; factors && i < count; ++i) {
    const tjscalingfactor f = factors[i];
    if (f.num != 1) continue;
    if (less(f, smallest)) smallest = f;
    const bool fits = maxSide <= 0 || std::max(TJSCALED(width, f), TJSCALED(height, f)) <= maxSide;
    if (fits && (!found || less(best, f))) {
      best = f;
      found = true;
    }
  }
  return found ? best : smallest;
}

TextureDecodeResult DecodeJpeg(Bytes bytes, const TextureDecodeOptions& options) {
  std::unique_ptr<void, TjDeleter> handle(tjInitDecompress());
  if (!handle) return Failure("Could not decode JPEG picture: " + std::string(tjGetErrorStr2(nullptr)));
  int width = 0, height = 0, subsampling = 0, colorspace = 0;
  if (tjDecompressHeader3(handle.get(), bytes.data(), bytes.size(), &width, &height, &subsampling, &colorspace) != 0)
    return Failure("Could not decode JPEG picture: " + std::string(tjGetErrorStr2(handle.get())));
  // A header cut short is only a warning to TurboJPEG, with no size read.
  if (width <= 0 || height <= 0)
    return Failure("Could not decode JPEG picture: " + std::string(tjGetErrorStr2(handle.get())));
  if (auto error = CheckPixelCount("JPEG", width, height, options)) return Failure(*error);

  const tjscalingfactor scale = ChooseScale(width, height, options.maxSide);
  auto texture = MakeTexture(TJSCALED(width, scale), TJSCALED(height, scale));
  if (tjDecompress2(handle.get(), bytes.data(), bytes.size(), texture->rgba.data(), texture->width, 0, texture->height,
                    TJPF_RGBA, 0) != 0 &&
      tjGetErrorCode(handle.get()) != TJERR_WARNING)  // a warning (damaged data) still leaves a usable picture
    return Failure("Could not decode JPEG picture: " + std::string(tjGetErrorStr2(handle.get())));
  return Finish(std::move(texture), options);
}

// --- PNG ---

TextureDecodeResult DecodePng(Bytes bytes, const TextureDecodeOptions& options) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
    return Failure("Could not decode PNG picture: " + std::string(image.message));
  if (auto error = CheckPixelCount("PNG", image.width, image.height, options)) {
    png_image_free(&image);
    return Failure(*error);
  }
  image.format = PNG_FORMAT_RGBA;
  auto texture = MakeTexture(static_cast<int>(image.width), static_cast<int>(image.height));
  if (!png_image_finish_read(&image, nullptr, texture->rgba.data(), 0, nullptr)) {
    std::string message = image.message;
    png_image_free(&image);
    return Failure("Could not decode PNG picture: " + message);
  }
  return Finish(std::move(texture), options);
}

// --- GIF ---

struct GifSource {
  Bytes bytes;
  std::size_t offset = 0;
};

int ReadGif(GifFileType* gif, GifByteType* out, int wanted) {
  auto* source = static_cast<GifSource*>(gif->UserData);
  const std::size_t n =
      std::min<std::size_t>(static_cast<std::size_t>(std::max(wanted, 0)), source->bytes.size() - source->offset);
  std::memcpy(out, source->bytes.data() + source->offset, n);
  source->offset += n;
  return static_cast<int>(n);
}

struct GifCloser {
  void operator()(GifFileType* gif) const {
    int error = 0;
    DGifCloseFile(gif, &error);
  }
};

TextureDecodeResult GifFailure(int error) {
  const char* text = GifErrorString(error);
  return Failure("Could not decode GIF picture: " + std::string(text ? text : "unknown error"));
}

// Reads records only up to the first frame: an animation's later frames are never decoded.
TextureDecodeResult DecodeGif(Bytes bytes, const TextureDecodeOptions& options) {
  GifSource source{bytes};
  int error = 0;
  std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&source, ReadGif, &error));
  if (!gif) return GifFailure(error);

  int transparent = -1;
  for (;;) {
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR) return GifFailure(gif->Error);
    if (type == TERMINATE_RECORD_TYPE) return Failure("Could not decode GIF picture: it holds no image.");
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* block = nullptr;
      if (DGifGetExtension(gif.get(), &code, &block) == GIF_ERROR) return GifFailure(gif->Error);
      if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4) transparent = (block[1] & 1) ? block[4] : -1;
      while (block)
        if (DGifGetExtensionNext(gif.get(), &block) == GIF_ERROR) return GifFailure(gif->Error);
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE) continue;

    if (DGifGetImageDesc(gif.get()) == GIF_ERROR) return GifFailure(gif->Error);
    const GifImageDesc& frame = gif->Image;
    const ColorMapObject* colours = frame.ColorMap ? frame.ColorMap : gif->SColorMap;
    if (!colours) return Failure("Could not decode GIF picture: it has no colour table.");
    const int width = gif->SWidth > 0 ? gif->SWidth : frame.Width;
    const int height = gif->SHeight > 0 ? gif->SHeight : frame.Height;
    if (auto check = CheckPixelCount("GIF", width, height, options)) return Failure(*check);
    if (auto check = CheckPixelCount("GIF", frame.Width, frame.Height, options)) return Failure(*check);

    // The frame is placed on a transparent canvas of the logical screen's size.
    auto texture = MakeTexture(width, height);
    std::vector<GifByteType> line(frame.Width);
    auto putLine = [&](int row) {
      const int y = frame.Top + row;
      if (y < 0 || y >= height) return;
      for (int col = 0; col < frame.Width; ++col) {
        const int x = frame.Left + col;
        const int index = line[col];
        if (x < 0 || x >= width || index == transparent || index >= colours->ColorCount) continue;
        const GifColorType& c = colours->Colors[index];
        std::uint8_t* p = &texture->rgba[(static_cast<std::size_t>(y) * width + x) * 4];
        p[0] = c.Red;
        p[1] = c.Green;
        p[2] = c.Blue;
        p[3] = 255;
      }
    };
    static constexpr int kPassStart[] = {0, 4, 2, 1};
    static constexpr int kPassStep[] = {8, 8, 4, 2};
    const int passes = frame.Interlace ? 4 : 1;
    for (int pass = 0; pass < passes; ++pass) {
      const int start = frame.Interlace ? kPassStart[pass] : 0;
      const int step = frame.Interlace ? kPassStep[pass] : 1;
      for (int row = start; row < frame.Height; row += step) {
        if (DGifGetLine(gif.get(), line.data(), frame.Width) == GIF_ERROR) return GifFailure(gif->Error);
        putLine(row);
      }
    }
    return Finish(std::move(texture), options);
  }
}

}  // namespace

PixelSize FitWithin(int width, int height, int maxSide) {
  const int longest = std::max(width, height);
  if (maxSide <= 0 || longest <= maxSide) return {width, height};
  auto scaled = [&](int side) {
    const auto value = (static_cast<std::int64_t>(side) * maxSide + longest / 2) / longest;
    return static_cast<int>(std::max<std::int64_t>(1, value));
  };
  return width >= height ? PixelSize{maxSide, scaled(height)} : PixelSize{scaled(width), maxSide};
}

TextureDecodeResult DecodeTexture(std::span<const std::uint8_t> bytes, const TextureDecodeOptions& options) {
  if (bytes.empty()) return Failure("The picture is empty.");
  if (StartsWith(bytes, {0xFF, 0xD8, 0xFF})) return DecodeJpeg(bytes, options);
  if (StartsWith(bytes, {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'})) return DecodePng(bytes, options);
  if (StartsWith(bytes, {'G', 'I', 'F', '8'})) return DecodeGif(bytes, options);
  return Failure("Unsupported picture format: not a JPEG, PNG or GIF file.");
}

}  // namespace Pelmora::Platform::Desktop
