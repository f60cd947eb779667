#include "platform/desktop/image/TextureDecoder.h"

#include <gif_lib.h>
#include <png.h>
#include <turbojpeg.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <limits>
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

// Source span [begin, end) of output index i when n source pixels shrink to m (m <= n). The
// spans of i = 0..m-1 follow each other without gap or overlap.
std::pair<std::size_t, std::size_t> SourceSpan(std::size_t i, std::size_t n, std::size_t m) {
  const std::size_t begin = i * n / m;
  return {begin, std::max(begin + 1, (i + 1) * n / m)};
}

// n / d rounded down, for a result below 256. A double division gives exactly that for n below
// 2^53 and d below 2^32 (a quotient that is no whole number lies at least 1/d from the next,
// far more than the division's rounding) and is several times quicker than a 64-bit integer
// one, which was most of the cost of reducing: four of them a pixel.
std::uint8_t Quotient(std::uint64_t n, std::uint64_t d) {
  return static_cast<std::uint8_t>(static_cast<double>(n) / static_cast<double>(d));
}

// Box filter fed one source row at a time, so a large picture never needs to exist whole:
// every output pixel averages the source pixels it covers. Colours are weighted by alpha so
// that transparent pixels do not bleed their (invisible) colour into the edges.
class RowReducer {
 public:
  RowReducer(int sourceWidth, int sourceHeight, PixelSize size)
      : sh_(sourceHeight), out_(MakeTexture(size.width, size.height)) {
    columnEnds_.resize(size.width);
    std::size_t widest = 1, tallest = 1;
    for (std::size_t x = 0; x < columnEnds_.size(); ++x) {
      const auto [x0, x1] = SourceSpan(x, sourceWidth, size.width);
      columnEnds_[x] = x1;
      widest = std::max(widest, x1 - x0);
    }
    for (int y = 0; y < size.height; ++y) {
      const auto [y0, y1] = SourceSpan(y, sh_, size.height);
      tallest = std::max(tallest, y1 - y0);
    }
    // 32-bit sums are twice as quick and hold any picture the default limits let through.
    narrow_ = widest * tallest * 255 * 255 <= std::numeric_limits<std::uint32_t>::max();
    if (narrow_)
      narrowSums_.resize(std::size_t(size.width) * 4);
    else
      wideSums_.resize(std::size_t(size.width) * 4);
    rowEnd_ = SourceSpan(0, sh_, size.height).second;
  }

  void AddRow(const std::uint8_t* rgba) {
    if (narrow_)
      Add(rgba, narrowSums_.data());
    else
      Add(rgba, wideSums_.data());
    if (++row_ == rowEnd_) {
      if (narrow_)
        Emit(narrowSums_.data());
      else
        Emit(wideSums_.data());
    }
  }

  std::shared_ptr<Texture> Result() { return std::move(out_); }

 private:
  template <class Sum>
  void Add(const std::uint8_t* rgba, Sum* sums) {
    std::size_t sx = 0;
    for (std::size_t x = 0; x < columnEnds_.size(); ++x, sums += 4) {
      Sum r = 0, g = 0, b = 0, a = 0;
      for (const std::size_t end = columnEnds_[x]; sx < end; ++sx) {
        const std::uint8_t* p = rgba + sx * 4;
        const Sum alpha = p[3];
        r += p[0] * alpha;
        g += p[1] * alpha;
        b += p[2] * alpha;
        a += alpha;
      }
      sums[0] += r;
      sums[1] += g;
      sums[2] += b;
      sums[3] += a;
    }
  }

  template <class Sum>
  void Emit(Sum* sums) {
    const std::size_t tw = out_->width;
    const auto [y0, y1] = SourceSpan(outRow_, sh_, out_->height);
    std::size_t x0 = 0;
    for (std::size_t x = 0; x < tw; ++x, sums += 4) {
      const std::uint64_t count = (y1 - y0) * (columnEnds_[x] - x0);
      const std::uint64_t a = sums[3];
      std::uint8_t* q = &out_->rgba[(outRow_ * tw + x) * 4];
      if (a > 0)
        for (int c = 0; c < 3; ++c) q[c] = Quotient(sums[c] + a / 2, a);
      q[3] = Quotient(a + count / 2, count);
      sums[0] = sums[1] = sums[2] = sums[3] = 0;
      x0 = columnEnds_[x];
    }
    if (++outRow_ < static_cast<std::size_t>(out_->height)) rowEnd_ = SourceSpan(outRow_, sh_, out_->height).second;
  }

  std::size_t sh_;
  std::shared_ptr<Texture> out_;
  std::vector<std::size_t> columnEnds_;
  bool narrow_ = true;
  std::vector<std::uint32_t> narrowSums_;
  std::vector<std::uint64_t> wideSums_;
  std::size_t row_ = 0, rowEnd_ = 0, outRow_ = 0;
};

std::shared_ptr<Texture> Reduce(const Texture& source, PixelSize size) {
  RowReducer reducer(source.width, source.height, size);
  for (int y = 0; y < source.height; ++y) reducer.AddRow(&source.rgba[std::size_t(y) * source.width * 4]);
  return reducer.Result();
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
    return Failure("Could not decode PNG picture: " + std::string(image.message));
  image.format = PNG_FORMAT_RGBA;
  auto texture = MakeTexture(static_cast<int>(image.width), static_cast<int>(image.height));
  if (!png_image_finish_read(&image, nullptr, texture->rgba.data(), 0, nullptr)) {
    std::string message = image.message;
    png_image_free(&image);
    return Failure("Could not decode PNG picture: " + message);
  }
  return Finish(std::move(texture), options);
}

// Row by row into the texture, or into the reducing filter when the picture is larger than
// the texture may be: the full-size picture never exists.
TextureDecodeResult DecodePng(Bytes bytes, const TextureDecodeOptions& options) {
  PngReadError error;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &error, OnPngError, OnPngWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return Failure("Could not decode PNG picture: out of memory");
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
  if (setjmp(png_jmpbuf(png))) return Failure("Could not decode PNG picture: " + std::string(error.message));
  png_set_read_fn(png, &source, ReadPngBytes);
  png_read_info(png, info);
  const png_uint_32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
  if (auto check = CheckPixelCount("PNG", width, height, options)) return Failure(*check);
  if (png_get_interlace_type(png, info) != PNG_INTERLACE_NONE) {
    whole = true;
  } else {
    // Everything to 8-bit RGBA, as the simplified reader gives it.
    png_set_expand(png);
    png_set_scale_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != std::size_t{width} * 4) png_error(png, "unexpected pixel layout");
    const PixelSize fit = FitWithin(static_cast<int>(width), static_cast<int>(height), options.maxSide);
    if (fit.width == static_cast<int>(width) && fit.height == static_cast<int>(height)) {
      texture = MakeTexture(fit.width, fit.height);
      for (png_uint_32 y = 0; y < height; ++y) png_read_row(png, &texture->rgba[std::size_t{y} * width * 4], nullptr);
    } else {
      row.resize(std::size_t{width} * 4);
      reducer.emplace(static_cast<int>(width), static_cast<int>(height), fit);
      for (png_uint_32 y = 0; y < height; ++y) {
        png_read_row(png, row.data(), nullptr);
        reducer->AddRow(row.data());
      }
      texture = reducer->Result();
    }
  }
  if (whole) return DecodePngWhole(bytes, options);
  return {std::move(texture), {}};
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
