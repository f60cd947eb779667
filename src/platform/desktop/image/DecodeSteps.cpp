/*
 * Holds the steps around a picture's decoding: checking its size, allocating its texture and
 * reducing the result. MakeTexture asks the thread's allocator for memory when a
 * ScopedPixelAllocator has set one.
 */
#include "platform/desktop/image/DecodeSteps.h"

#include "platform/desktop/image/RowReducer.h"

namespace Pelmora::Platform::Desktop {
namespace {
// One per thread, so a scope on one thread leaves decodes on others alone.
thread_local ScopedPixelAllocator::Allocate threadAllocator;
}  // namespace

// The outer allocator is kept and put back on destruction, so nested scopes must end in reverse
// order.
ScopedPixelAllocator::ScopedPixelAllocator(Allocate allocate) : previous_(std::move(threadAllocator)) {
  threadAllocator = std::move(allocate);
}

ScopedPixelAllocator::~ScopedPixelAllocator() { threadAllocator = std::move(previous_); }

namespace {
// Shared by the message and the test that recognises it, so the two cannot drift apart.
constexpr std::string_view kOverPixelLimit = " pixels exceeds the limit of ";
}  // namespace

bool IsOverPixelLimit(std::string_view error) {
  return error.starts_with("Picture of ") && error.find(kOverPixelLimit) != std::string_view::npos;
}

Result<void> CheckPixelCount(const char* format, std::uint64_t width, std::uint64_t height,
                             const TextureDecodeOptions& options) {
  if (width == 0 || height == 0)
    return Unexpected("Could not decode " + std::string(format) + " picture: it has no pixels.");
  if (width * height <= options.maxSourcePixels) return {};
  return Unexpected("Picture of " + std::to_string(width) + " x " + std::to_string(height) +
                    std::string(kOverPixelLimit) + std::to_string(options.maxSourcePixels) + " pixels.");
}

std::shared_ptr<Texture> MakeTexture(int width, int height, bool cleared) {
  auto texture = std::make_shared<Texture>();
  texture->width = width;
  texture->height = height;
  // Widened before multiplying: 30000 by 30000 pixels need 3.6 billion bytes, more than a 32-bit
  // int holds.
  const std::size_t size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
  if (threadAllocator) {
    texture->rgba = threadAllocator(size, cleared);
  } else if (cleared) {
    texture->rgba.resize(size);
  } else {
    texture->rgba = PixelBuffer::Unfilled(size);  // a vector would zero them all
  }
  return texture;
}

TextureDecodeResult FinishDecode(std::shared_ptr<Texture> texture, const TextureDecodeOptions& options) {
  const PixelSize fit = FitWithin(texture->width, texture->height, options.maxSide);
  // A picture that already fits is passed on without a copy.
  if (fit.width != texture->width || fit.height != texture->height) texture = Reduce(*texture, fit);
  return texture;
}

}  // namespace Pelmora::Platform::Desktop
