/*
 * Links a scene component to the host's decoder service: StartWork looks the decoder up once and
 * subscribes before starting it, so results pass on to onScanFinished, and StopWork stops it
 * before dropping the subscription.
 */
#include "platform/services/QRDecoder.h"

#include "platform/scene/Engine.h"

namespace Pelmora::Platform {

void QRDecodeController::StartWork() {
  if (!decoder_ && HasEngine()) decoder_ = GetEngine().GetServices().qr;
  if (!decoder_) return;
  scanned_ =
      decoder_->OnScanFinished.Subscribe([raise = onScanFinished.Raiser()](const std::string& text) { raise(text); });
  decoder_->Start();
}

void QRDecodeController::StopWork() {
  if (!decoder_) return;
  decoder_->Stop();
  scanned_.Disconnect();
}

void QRDecodeController::Reset() {
  if (decoder_) decoder_->Reset();
}

}  // namespace Pelmora::Platform
