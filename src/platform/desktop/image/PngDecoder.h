#pragma once

#include <cstdint>
#include <span>

#include "platform/desktop/image/TextureDecoder.h"

namespace Pelmora::Platform::Desktop {

// A PNG file (signature already checked) to an RGBA texture within the options' limits.
TextureDecodeResult DecodePng(std::span<const std::uint8_t> bytes, const TextureDecodeOptions& options);

}  // namespace Pelmora::Platform::Desktop
