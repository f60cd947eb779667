#include "platform/desktop/zxing/ZXingModule.h"

#include "platform/desktop/zxing/QRCodeWriter.h"
#include "platform/desktop/zxing/ZXingQRDecoder.h"

namespace Pelmora::Platform::Desktop {
namespace {

const ZXingModule kModule{
    .decoder = [](std::shared_ptr<CameraSource> camera, Event<>& beforeFrame, MainThreadQueue& queue) -> ZXingDecoder {
      auto decoder = std::make_shared<ZXingQRDecoder>(std::move(camera), beforeFrame, queue);
      return {decoder, [made = decoder.get()] { return made->Idle(); }};
    },
    .qrCodePng = [](const std::string& text, int moduleSize) -> Result<std::vector<std::uint8_t>> {
      if (auto png = QRCodePng(text, moduleSize)) return std::move(*png);
      return Unexpected("the text is too long for a QR code");
    },
    .writeQRCodePng = [](const std::string& text, const std::filesystem::path& file, int moduleSize) -> Result<void> {
      if (auto failure = WriteQRCodePng(text, file, moduleSize)) return Unexpected(std::move(*failure));
      return {};
    },
};

}  // namespace
}  // namespace Pelmora::Platform::Desktop

extern "C" const void* pelmora_zxing_module() { return &Pelmora::Platform::Desktop::kModule; }
