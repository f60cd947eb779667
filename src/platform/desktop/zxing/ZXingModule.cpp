/*
 * Gathers the decoder factory and the PNG functions in one constant table, whose address a C
 * function with an unmangled name hands out.
 */
#include "platform/desktop/zxing/ZXingModule.h"

#include "platform/desktop/zxing/QRCodeWriter.h"
#include "platform/desktop/zxing/ZXingQRDecoder.h"

namespace Pelmora::Platform::Desktop {
namespace {

const ZXingModule kModule{
    .decoder = [](std::shared_ptr<CameraSource> camera, Event<>& beforeFrame, MainThreadQueue& queue) -> ZXingDecoder {
      auto decoder = std::make_shared<ZXingQRDecoder>(std::move(camera), beforeFrame, queue);
      // A bare pointer, so that holding on to `idle` does not keep the decoder alive.
      return {decoder, [made = decoder.get()] { return made->Idle(); }};
    },
    .qrCodePng = QRCodePng,
    .writeQRCodePng = WriteQRCodePng,
};

}  // namespace
}  // namespace Pelmora::Platform::Desktop

extern "C" const void* pelmora_zxing_module() { return &Pelmora::Platform::Desktop::kModule; }
