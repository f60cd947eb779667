#include "platform/desktop/zxing/ZXingModule.h"

#include "platform/desktop/zxing/QRCodeWriter.h"
#include "platform/desktop/zxing/ZXingQRDecoder.h"

namespace Pelmora::Platform::Desktop {
namespace {

const ZXingModule kModule{
    [](std::shared_ptr<CameraSource> camera, Event<>& beforeFrame,
       MainThreadQueue& queue) -> std::shared_ptr<QRDecoder> {
      return std::make_shared<ZXingQRDecoder>(std::move(camera), beforeFrame, queue);
    },
    [](const QRDecoder& decoder) { return static_cast<const ZXingQRDecoder&>(decoder).Idle(); },
    [](QRDecoder& decoder) -> CameraSource& { return static_cast<ZXingQRDecoder&>(decoder).Camera(); },
    [](const std::string& text, int moduleSize) { return QRCodePng(text, moduleSize); },
    [](const std::string& text, const std::filesystem::path& file, int moduleSize) {
      return WriteQRCodePng(text, file, moduleSize);
    },
};

}  // namespace
}  // namespace Pelmora::Platform::Desktop

extern "C" const void* pelmora_zxing_module() { return &Pelmora::Platform::Desktop::kModule; }
