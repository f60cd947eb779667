/*
 * Turns the bytes of a JPEG, PNG or GIF into a texture, choosing the decoder by the leading bytes.
 * The public entry points first ask an installed ParserSandbox and use the in-process decoders
 * when there is none or it returns no answer. Each format's path reads the dimensions and checks
 * them against the options before it allocates pixels. JPEG and GIF results then pass through
 * FinishDecode with the options, whereas the JPEG preview skips that step. The preview size is
 * worked out with the same header reading and scale choice as the full JPEG decode, so the two
 * agree.
 */
#include "platform/desktop/image/TextureDecoder.h"

#include <gif_lib.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop/image/DecodeSteps.h"
#include "platform/desktop/image/PngDecoder.h"
#include "platform/desktop/sandbox/ParserSandbox.h"

namespace Pelmora::Platform::Desktop {
namespace {

using Bytes = std::span<const std::uint8_t>;

// The length is tested first, so std::equal never reads past the end of input shorter than the
// signature; such input simply does not match.
bool StartsWith(Bytes bytes, std::initializer_list<std::uint8_t> signature) {
  return bytes.size() >= signature.size() && std::equal(signature.begin(), signature.end(), bytes.begin());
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
  // Compares a.num/a.denom with b.num/b.denom by cross-multiplying, which stays exact in integers:
  // 1/4 < 1/2 because 1 * 2 < 1 * 4.
  auto less = [](tjscalingfactor a, tjscalingfactor b) { return a.num * b.denom < b.num * a.denom; };
  for (int i = 0; factors && i < count; ++i) {
    const tjscalingfactor f = factors[i];
    if (f.num != 1) continue;
    if (less(f, smallest)) smallest = f;
    // TJSCALED rounds up, as the decoder's own output size does. With 6000 x 4000 and maxSide
    // 4096, 1/1 gives 6000 and is rejected, 1/2 gives 3000 and is chosen. With a longest side of
    // 40000 even 1/8 gives 5000, so nothing fits and `smallest` is returned.
    const bool fits = maxSide <= 0 || std::max(TJSCALED(width, f), TJSCALED(height, f)) <= maxSide;
    if (fits && (!found || less(best, f))) {
      best = f;
      found = true;
    }
  }
  return found ? best : smallest;
}

// Keeps the decompressor that parsed the header together with the size it found, so that the
// decode reuses the handle and its error state. The handle is destroyed with this struct, which
// must therefore outlive DecodeJpegAt.
struct JpegHeader {
  std::unique_ptr<void, TjDeleter> handle;
  int width = 0;
  int height = 0;
};

// The decompressor with the picture's size read, or the error that stops the decode.
Result<JpegHeader> ReadJpegHeader(Bytes bytes, const TextureDecodeOptions& options) {
  JpegHeader header;
  header.handle.reset(tjInitDecompress());
  if (!header.handle) return Unexpected("Could not decode JPEG picture: " + std::string(tjGetErrorStr2(nullptr)));
  int subsampling = 0, colorspace = 0;
  if (tjDecompressHeader3(header.handle.get(), bytes.data(), bytes.size(), &header.width, &header.height, &subsampling,
                          &colorspace) != 0)
    return Unexpected("Could not decode JPEG picture: " + std::string(tjGetErrorStr2(header.handle.get())));
  // A header cut short is only a warning to TurboJPEG, with no size read.
  if (header.width <= 0 || header.height <= 0)
    return Unexpected("Could not decode JPEG picture: " + std::string(tjGetErrorStr2(header.handle.get())));
  // Comes before any texture is made, so a header that claims a huge size costs no pixel memory.
  if (auto check = CheckPixelCount("JPEG", header.width, header.height, options); !check)
    return Unexpected(std::move(check).error());
  return header;
}

// TurboJPEG is not told the scale: it derives it from the requested width and height, which is why
// both come from TJSCALED with a factor it listed itself. The pitch of 0 means rows packed without
// padding, matching the texture's width * 4 bytes a row.
Result<std::shared_ptr<Texture>> DecodeJpegAt(Bytes bytes, const JpegHeader& header, tjscalingfactor scale) {
  auto texture = MakeTexture(TJSCALED(header.width, scale), TJSCALED(header.height, scale));
  if (tjDecompress2(header.handle.get(), bytes.data(), bytes.size(), texture->rgba.data(), texture->width, 0,
                    texture->height, TJPF_RGBA, 0) != 0 &&
      tjGetErrorCode(header.handle.get()) != TJERR_WARNING) {  // a warning (damaged data) still leaves a usable picture
    return Unexpected("Could not decode JPEG picture: " + std::string(tjGetErrorStr2(header.handle.get())));
  }
  return texture;
}

TextureDecodeResult DecodeJpeg(Bytes bytes, const TextureDecodeOptions& options) {
  auto header = ReadJpegHeader(bytes, options);
  if (!header) return DecodeFailure(std::move(header).error());
  auto texture = DecodeJpegAt(bytes, *header, ChooseScale(header->width, header->height, options.maxSide));
  if (!texture) return DecodeFailure(std::move(texture).error());
  return FinishDecode(std::move(*texture), options);
}

// The third byte is the 0xFF that opens the marker after the start-of-image marker FF D8.
bool IsJpeg(Bytes bytes) { return StartsWith(bytes, {0xFF, 0xD8, 0xFF}); }

// --- GIF ---

struct GifSource {
  Bytes bytes;
  std::size_t offset = 0;
};

// giflib's read callback. Near the end it returns fewer bytes than wanted, which giflib takes as a
// read error. A negative `wanted` is raised to 0 before the cast, since it would otherwise become
// a huge size; `offset` never passes the size, so the subtraction cannot wrap.
int ReadGif(GifFileType* gif, GifByteType* out, int wanted) {
  auto* source = static_cast<GifSource*>(gif->UserData);
  const std::size_t n =
      std::min<std::size_t>(static_cast<std::size_t>(std::max(wanted, 0)), source->bytes.size() - source->offset);
  std::memcpy(out, source->bytes.data() + source->offset, n);
  source->offset += n;
  return static_cast<int>(n);
}

// Lets unique_ptr close the file on every return path of DecodeGif. The close error is dropped, as
// the result is settled by then.
struct GifCloser {
  void operator()(GifFileType* gif) const {
    int error = 0;
    DGifCloseFile(gif, &error);
  }
};

TextureDecodeResult GifFailure(int error) {
  const char* text = GifErrorString(error);
  return DecodeFailure("Could not decode GIF picture: " + std::string(text ? text : "unknown error"));
}

// Reads records only up to the first frame: an animation's later frames are never decoded.
TextureDecodeResult DecodeGif(Bytes bytes, const TextureDecodeOptions& options) {
  GifSource source{bytes};
  int error = 0;
  std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&source, ReadGif, &error));
  if (!gif) return GifFailure(error);

  // The palette index to leave undrawn. Indexes are 0 to 255, so -1 matches none.
  int transparent = -1;
  for (;;) {
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR) return GifFailure(gif->Error);
    if (type == TERMINATE_RECORD_TYPE) return DecodeFailure("Could not decode GIF picture: it holds no image.");
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* block = nullptr;
      if (DGifGetExtension(gif.get(), &code, &block) == GIF_ERROR) return GifFailure(gif->Error);
      // block[0] is the block's length and the data follows: flags in block[1], the delay in
      // block[2] and block[3], the transparent index in block[4]. Hence the length of at least 4
      // before block[4] is read. Flag bit 0 says whether the index counts; a later block without
      // it resets the value to -1.
      if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4) transparent = (block[1] & 1) ? block[4] : -1;
      // The remaining sub-blocks must be read up to the null terminator, or the next record type
      // would be read from the middle of the extension.
      while (block)
        if (DGifGetExtensionNext(gif.get(), &block) == GIF_ERROR) return GifFailure(gif->Error);
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE) continue;

    if (DGifGetImageDesc(gif.get()) == GIF_ERROR) return GifFailure(gif->Error);
    const GifImageDesc& frame = gif->Image;
    // A frame's own colour table takes precedence over the file's shared one.
    const ColorMapObject* colours = frame.ColorMap ? frame.ColorMap : gif->SColorMap;
    if (!colours) return DecodeFailure("Could not decode GIF picture: it has no colour table.");
    const int width = gif->SWidth > 0 ? gif->SWidth : frame.Width;
    const int height = gif->SHeight > 0 ? gif->SHeight : frame.Height;
    if (auto check = CheckPixelCount("GIF", width, height, options); !check) return DecodeFailure(check.error());
    // The frame's size is independent of the canvas and can exceed it, while the line buffer and
    // the number of rows decoded depend on it, so it needs its own check.
    if (auto check = CheckPixelCount("GIF", frame.Width, frame.Height, options); !check)
      return DecodeFailure(check.error());

    // The frame is placed on a transparent canvas of the logical screen's size.
    auto texture = MakeTexture(width, height, true);
    std::vector<GifByteType> line(frame.Width);
    auto putLine = [&](int row) {
      // A row outside the canvas has still been decoded, because the compressed rows follow one
      // another in a single stream; only its drawing is skipped.
      const int y = frame.Top + row;
      if (y < 0 || y >= height) return;
      for (int col = 0; col < frame.Width; ++col) {
        const int x = frame.Left + col;
        const int index = line[col];
        // A skipped pixel keeps the canvas's transparent value. An index can be beyond a table
        // with fewer entries than the pixel depth allows, so it is checked before the lookup.
        if (x < 0 || x >= width || index == transparent || index >= colours->ColorCount) continue;
        const GifColorType& c = colours->Colors[index];
        std::uint8_t* p = &texture->rgba[(static_cast<std::size_t>(y) * width + x) * 4];
        p[0] = c.Red;
        p[1] = c.Green;
        p[2] = c.Blue;
        p[3] = 255;
      }
    };
    // Interlaced rows arrive in four passes. For a height of 10: rows 0, 8, then 4, then 2, 6,
    // then 1, 3, 5, 7, 9, so each row comes exactly once.
    static constexpr int kPassStart[] = {0, 4, 2, 1};
    static constexpr int kPassStep[] = {8, 8, 4, 2};
    const int passes = frame.Interlace ? 4 : 1;
    for (int pass = 0; pass < passes; ++pass) {
      const int start = frame.Interlace ? kPassStart[pass] : 0;
      const int step = frame.Interlace ? kPassStep[pass] : 1;
      for (int row = start; row < frame.Height; row += step) {
        // A frame cut short fails as a whole, unlike a damaged JPEG, whose partial picture is
        // kept.
        if (DGifGetLine(gif.get(), line.data(), frame.Width) == GIF_ERROR) return GifFailure(gif->Error);
        putLine(row);
      }
    }
    return FinishDecode(std::move(texture), options);
  }
}

}  // namespace

PixelSize FitWithin(int width, int height, int maxSide) {
  const int longest = std::max(width, height);
  if (maxSide <= 0 || longest <= maxSide) return {width, height};
  auto scaled = [&](int side) {
    // Adding half the divisor rounds to nearest, in 64 bits so the product cannot overflow an int.
    // 6000 x 4000 under 4096 gives (4000 * 4096 + 3000) / 6000 = 2731. For 10000 x 1 the quotient
    // is 0 and the lower bound makes it 1.
    const auto value = (static_cast<std::int64_t>(side) * maxSide + longest / 2) / longest;
    return static_cast<int>(std::max<std::int64_t>(1, value));
  };
  return width >= height ? PixelSize{maxSide, scaled(height)} : PixelSize{scaled(width), maxSide};
}

std::optional<PixelSize> JpegPreviewSizeInProcess(std::span<const std::uint8_t> bytes,
                                                  const TextureDecodeOptions& options) {
  if (!IsJpeg(bytes)) return std::nullopt;
  const auto header = ReadJpegHeader(bytes, options);
  if (!header || std::max(header->width, header->height) < kPreviewFromSide) return std::nullopt;
  const tjscalingfactor scale = ChooseScale(header->width, header->height, options.maxSide);
  // True for 1/8 (8 <= 8) and false for 1/4 (8 <= 4), where the texture is larger than the
  // preview.
  if (scale.num * kPreviewScale <= scale.denom) return std::nullopt;  // decoded at one eighth anyway
  return FitWithin(TJSCALED(header->width, scale), TJSCALED(header->height, scale), options.maxSide);
}

TextureDecodeResult DecodeJpegPreviewInProcess(std::span<const std::uint8_t> bytes,
                                               const TextureDecodeOptions& options) {
  if (!IsJpeg(bytes)) return DecodeFailure("Could not decode JPEG picture: not a JPEG file.");
  const auto header = ReadJpegHeader(bytes, options);
  if (!header) return DecodeFailure(header.error());
  // The pixel limit has been applied by ReadJpegHeader, but maxSide plays no part from here on.
  // Sizes round up: a side of 2049 becomes 257.
  auto texture = DecodeJpegAt(bytes, *header, {1, kPreviewScale});
  if (!texture) return DecodeFailure(std::move(texture).error());
  return std::move(*texture);
}

namespace {
bool IsPng(Bytes bytes) { return StartsWith(bytes, {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}); }
// The four bytes shared by the GIF87a and GIF89a signatures.
bool IsGif(Bytes bytes) { return StartsWith(bytes, {'G', 'I', 'F', '8'}); }
}  // namespace

bool IsPicture(std::span<const std::uint8_t> head) { return IsJpeg(head) || IsPng(head) || IsGif(head); }

// The three signatures differ in their first byte, so at most one matches and the order of the
// tests does not affect the result.
TextureDecodeResult DecodeTextureInProcess(std::span<const std::uint8_t> bytes, const TextureDecodeOptions& options) {
  if (bytes.empty()) return DecodeFailure("The picture is empty.");
  if (IsJpeg(bytes)) return DecodeJpeg(bytes, options);
  if (IsPng(bytes)) return DecodePng(bytes, options);
  if (IsGif(bytes)) return DecodeGif(bytes, options);
  return DecodeFailure("Unsupported picture format: not a JPEG, PNG or GIF file.");
}

// Outside bytes go to the parser sandbox when one is installed; the in-process decoders are what
// it runs, and what runs where it cannot start.
TextureDecodeResult DecodeTexture(std::span<const std::uint8_t> bytes, const TextureDecodeOptions& options) {
  // Leaves `fd` at -1, marking the bytes as held in memory only.
  return DecodeTexture(PictureBytes{bytes}, options);
}

TextureDecodeResult DecodeTexture(const PictureBytes& picture, const TextureDecodeOptions& options) {
  if (auto sandbox = ParserSandbox::Installed())
    if (auto decoded = sandbox->Texture(picture, options)) return std::move(*decoded);
  return DecodeTextureInProcess(picture.bytes, options);
}

TextureDecodeResult DecodeJpegPreview(std::span<const std::uint8_t> bytes, const TextureDecodeOptions& options) {
  if (auto sandbox = ParserSandbox::Installed())
    if (auto decoded = sandbox->JpegPreview(bytes, options)) return std::move(*decoded);
  return DecodeJpegPreviewInProcess(bytes, options);
}

TextureDecodeResult DecodeJpegStream(ByteStream& bytes, const TextureDecodeOptions& options) {
  if (auto sandbox = ParserSandbox::Installed())
    if (auto decoded = sandbox->TextureStream(bytes, bytes.Capacity(), options)) return std::move(*decoded);
  // Each wait passes on the size already seen, and the loop ends only once the stream has ended or
  // been aborted. The abort is tested before decoding, so a partial body is never decoded here as
  // if it were a damaged picture.
  ByteSource::View view = bytes.Now();
  while (!view.ended && !view.aborted) view = bytes.WaitBeyond(view.size);
  if (view.aborted) return DecodeFailure("The picture's transfer ended before it was whole.");
  return DecodeTextureInProcess({view.data, view.size}, options);
}

std::optional<PixelSize> JpegPreviewSize(std::span<const std::uint8_t> bytes, const TextureDecodeOptions& options) {
  if (!IsJpeg(bytes)) return std::nullopt;
  // Two kinds of "none" are kept apart: no answer from the sandbox falls through to the in-process
  // reading, while an answer with width 0 is final and means no preview.
  if (auto sandbox = ParserSandbox::Installed())
    if (auto size = sandbox->JpegSize(bytes, options))
      return size->width > 0 ? std::optional<PixelSize>(*size) : std::nullopt;
  return JpegPreviewSizeInProcess(bytes, options);
}

}  // namespace Pelmora::Platform::Desktop
