#pragma once

#include <cstdint>
#include <vector>

namespace Pelmora::Platform {

// A decoded picture: rows top to bottom, four bytes (RGBA) per pixel.
struct Texture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
};

}  // namespace Pelmora::Platform
