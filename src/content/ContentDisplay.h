#pragma once

#include <string>

#include "platform/scene/Object.h"

namespace Pelmora {

// The display a content loader shows its media on: the root (which carries the loader and is
// what gets placed), a hidden direct child "Body", and under it the "ImageCanvas", a flat
// one-metre square whose renderer shows the picture.
Platform::Object& CreateContentDisplay(Platform::Object& root);

}  // namespace Pelmora
