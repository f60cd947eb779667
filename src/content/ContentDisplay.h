#pragma once

#include <string>

#include "platform/scene/Object.h"

namespace Pelmora {

namespace ContentDisplayNames {
inline constexpr const char* kBody = "Body";
inline constexpr const char* kImageCanvas = "ImageCanvas";
}  // namespace ContentDisplayNames

// The display a content loader shows its media on: the root (which carries the loader and is
// what gets placed), a hidden direct child kBody, and under it kImageCanvas, a flat one-metre
// square whose renderer shows the picture.
Platform::Object& CreateContentDisplay(Platform::Object& root);

}  // namespace Pelmora
