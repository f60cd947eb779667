#pragma once

#include "platform/desktop/image/ByteStream.h"
#include "platform/desktop/image/TextureDecoder.h"

namespace Pelmora::Platform::Desktop {

// Decodes a JPEG while its bytes arrive: each row is decoded as soon as its data is there, so the
// texture is ready a moment after the last byte. The same texture as DecodeTexture makes of the
// whole file (the same scale, limits and errors). A body given up on fails; one that ends early
// is a damaged picture, decoded as far as it goes, as DecodeTexture does. In this process: the
// parser sandbox's helper runs it, and the network layer streams the bytes there.
TextureDecodeResult DecodeJpegStreamInProcess(ByteSource& source, const TextureDecodeOptions& options = {});

}  // namespace Pelmora::Platform::Desktop
