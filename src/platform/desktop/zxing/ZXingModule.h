#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Event.h"
#include "platform/core/Result.h"
#include "platform/services/Camera.h"
#include "platform/services/QRDecoder.h"

namespace Pelmora::Platform {
class MainThreadQueue;
}

namespace Pelmora::Platform::Desktop {

// A ZXingQRDecoder, seen through its interface (a caller outside the module does not need the
// class's own type information), with its Idle beside it.
struct ZXingDecoder {
  std::shared_ptr<QRDecoder> decoder;
  std::function<bool()> idle;  // valid while `decoder` lives
};

// What the module pelmora_zxing.so offers (see Modules.h).
struct ZXingModule {
  static constexpr std::uint32_t kVersion = 3;
  std::uint32_t version = kVersion;
  ZXingDecoder (*decoder)(std::shared_ptr<CameraSource> camera, Event<>& beforeFrame, MainThreadQueue& queue);
  // QRCodePng and WriteQRCodePng.
  Result<std::vector<std::uint8_t>> (*qrCodePng)(const std::string& text, int moduleSize);
  Result<void> (*writeQRCodePng)(const std::string& text, const std::filesystem::path& file, int moduleSize);
};

}  // namespace Pelmora::Platform::Desktop

extern "C" const void* pelmora_zxing_module();
