/*
 * Reduces a colour frame to one grey byte a pixel, keeping its size, time and number.
 */
#include "platform/services/Camera.h"

#include <cstddef>

namespace Pelmora::Platform {

CameraFrame ToGrey(const CameraFrame& frame) {
  if (frame.format == PixelFormat::Grey) return frame;
  CameraFrame grey;
  grey.width = frame.width;
  grey.height = frame.height;
  grey.format = PixelFormat::Grey;
  grey.time = frame.time;
  grey.number = frame.number;
  const std::size_t count = static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height);
  // Too short a buffer gives a frame with its size set but no pixels.
  if (frame.pixels.size() < count * 4) return grey;
  grey.pixels.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    // The weights add up to 256, so white stays 255; the fourth byte is ignored.
    const std::uint8_t* p = &frame.pixels[i * 4];
    // Integer Rec. 601 weights (77, 150, 29 of 256).
    grey.pixels[i] = static_cast<std::uint8_t>((77 * p[0] + 150 * p[1] + 29 * p[2]) >> 8);
  }
  return grey;
}

}  // namespace Pelmora::Platform
