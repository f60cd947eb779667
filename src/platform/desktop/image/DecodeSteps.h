#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/core/Result.h"
#include "platform/desktop/image/TextureDecoder.h"

// Steps every picture format's decoder shares.
namespace Pelmora::Platform::Desktop {

inline TextureDecodeResult DecodeFailure(std::string error) { return Unexpected(std::move(error)); }

// Refuses a picture with no pixels or with more than the options allow, before any is decoded.
// Whether a decoder's error is CheckPixelCount's refusal of a picture over the pixel limit.
bool IsOverPixelLimit(std::string_view error);
Result<void> CheckPixelCount(const char* format, std::uint64_t width, std::uint64_t height,
                             const TextureDecodeOptions& options);

// An RGBA texture of the given size, its pixels where the thread's allocator puts them. They are
// left as the memory came unless `cleared` (a decoder that writes every pixel need not pay for
// zeroing a picture's worth of pages first).
std::shared_ptr<Texture> MakeTexture(int width, int height, bool cleared = false);

// While it lives, the textures that decodes on this thread make keep their pixels where
// `allocate` gives them (`size` bytes, zero when `cleared`): the parser sandbox's helper puts
// them in memory it can hand to the app as it is. Without one, in a buffer of their own.
class ScopedPixelAllocator {
 public:
  using Allocate = std::function<PixelBuffer(std::size_t size, bool cleared)>;
  explicit ScopedPixelAllocator(Allocate allocate);
  ~ScopedPixelAllocator();
  ScopedPixelAllocator(const ScopedPixelAllocator&) = delete;
  ScopedPixelAllocator& operator=(const ScopedPixelAllocator&) = delete;

 private:
  Allocate previous_;
};

// The decoded picture as the result, reduced first when it is larger than the options allow.
TextureDecodeResult FinishDecode(std::shared_ptr<Texture> texture, const TextureDecodeOptions& options);

}  // namespace Pelmora::Platform::Desktop
