#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "platform/core/Result.h"
#include "platform/desktop/image/ByteStream.h"
#include "platform/services/Texture.h"

namespace Pelmora::Platform::Desktop {

struct TextureDecodeOptions {
  // The longest side of a decoded texture; a larger picture is reduced, proportions kept.
  // Zero or less: no limit.
  int maxSide = 4096;
  // A picture with more source pixels than this is refused before any pixel is decoded.
  std::uint64_t maxSourcePixels = 100'000'000;
};

using TextureDecodeResult = Result<std::shared_ptr<const Texture>>;

// Decodes a JPEG, PNG or GIF (its first frame) into an RGBA texture whose longest side is at
// most `options.maxSide`. The format is told by the file's signature, not by any name. Large
// JPEGs are decoded directly at a reduced scale. Blocking and CPU-heavy: call it off the main
// thread. With a parser sandbox installed (ParserSandbox), this and the JPEG preview functions
// below run in its helper process.
TextureDecodeResult DecodeTexture(std::span<const std::uint8_t> bytes, const TextureDecodeOptions& options = {});

// A picture's bytes, and the file they lie in as well when they do (a picture the HTTP cache
// kept): a helper then maps the file instead of being handed a copy. `fd` is open for reading and
// holds `bytes` from `offset` on, unchanged while they are decoded; -1 for bytes in memory alone.
struct PictureBytes {
  std::span<const std::uint8_t> bytes;
  int fd = -1;
  std::uint64_t offset = 0;
};
TextureDecodeResult DecodeTexture(const PictureBytes& picture, const TextureDecodeOptions& options = {});

// Whether bytes begin as a file DecodeTexture reads (their first 8 bytes tell).
bool IsPicture(std::span<const std::uint8_t> head);

// The size a width x height picture gets under `maxSide`: unchanged when it fits (or when
// maxSide is zero or less), else the longest side becomes maxSide and the other follows,
// rounded, at least 1.
struct PixelSize {
  int width = 0;
  int height = 0;
  friend bool operator==(const PixelSize&, const PixelSize&) = default;
};
PixelSize FitWithin(int width, int height, int maxSide);

// A quick first picture of a large JPEG, shown while its texture is decoded: the entropy
// decoding is the same at every scale, but one eighth skips nearly all the rest.
inline constexpr int kPreviewScale = 8;
// The longest side below which a picture decodes quickly enough whole (about 20 ms) that a
// preview would only cost time.
inline constexpr int kPreviewFromSide = 2048;

// The size of the texture DecodeTexture makes of `bytes` when they are a JPEG worth a preview:
// its longest side kPreviewFromSide or more, and its texture larger than one eighth of it.
// None for anything else (PNG, GIF, a small or unreadable JPEG, one over the pixel limit),
// which takes the plain decode. Reads the header only.
std::optional<PixelSize> JpegPreviewSize(std::span<const std::uint8_t> bytes, const TextureDecodeOptions& options = {});

// The JPEG decoded at one eighth of its size, whatever `options.maxSide` says (the preview is
// smaller than any texture it stands in for).
TextureDecodeResult DecodeJpegPreview(std::span<const std::uint8_t> bytes, const TextureDecodeOptions& options = {});

// The texture DecodeTexture makes of a JPEG, decoded while its bytes arrive in the parser
// sandbox's helper, so that it is ready a moment after the last byte. Without a sandbox (or where
// it cannot start), it waits for the whole body and decodes it here. Blocks until then.
TextureDecodeResult DecodeJpegStream(ByteStream& bytes, const TextureDecodeOptions& options = {});

// The same three always in this process: what the sandbox's helper runs.
TextureDecodeResult DecodeTextureInProcess(std::span<const std::uint8_t> bytes,
                                           const TextureDecodeOptions& options = {});
std::optional<PixelSize> JpegPreviewSizeInProcess(std::span<const std::uint8_t> bytes,
                                                  const TextureDecodeOptions& options = {});
TextureDecodeResult DecodeJpegPreviewInProcess(std::span<const std::uint8_t> bytes,
                                               const TextureDecodeOptions& options = {});

}  // namespace Pelmora::Platform::Desktop
