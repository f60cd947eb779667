#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/core/Result.h"
#include "platform/desktop/image/TextureDecoder.h"

// Steps every picture format's decoder shares.
namespace Pelmora::Platform::Desktop {

inline TextureDecodeResult DecodeFailure(std::string error) { return Unexpected(std::move(error)); }

// Refuses a picture with no pixels or with more than the options allow, before any is decoded.
Result<void> CheckPixelCount(const char* format, std::uint64_t width, std::uint64_t height,
                             const TextureDecodeOptions& options);

// An RGBA texture of the given size, all pixels zero.
std::shared_ptr<Texture> MakeTexture(int width, int height);

// The decoded picture as the result, reduced first when it is larger than the options allow.
TextureDecodeResult FinishDecode(std::shared_ptr<Texture> texture, const TextureDecodeOptions& options);

}  // namespace Pelmora::Platform::Desktop
