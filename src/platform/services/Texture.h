#pragma once

#include <cstdint>

#include "platform/services/PixelBuffer.h"

namespace Pelmora::Platform {

// A decoded picture: rows top to bottom, four bytes (RGBA) per pixel. A picture decoded in the
// parser sandbox keeps its pixels where the helper process wrote them (PixelBuffer).
struct Texture {
  int width = 0;
  int height = 0;
  PixelBuffer rgba;
  // Counts the times the pixels were replaced in place (a camera's or a video's picture), so
  // whatever keeps a copy of them knows to take it again.
  std::uint64_t version = 0;
};

}  // namespace Pelmora::Platform
