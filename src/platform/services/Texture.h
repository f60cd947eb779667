#pragma once

#include <cstdint>
#include <vector>

namespace Pelmora::Platform {

// A decoded picture: rows top to bottom, four bytes (RGBA) per pixel.
struct Texture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
  // Counts the times the pixels were replaced in place (a camera's or a video's picture), so
  // whatever keeps a copy of them knows to take it again.
  std::uint64_t version = 0;
};

}  // namespace Pelmora::Platform
