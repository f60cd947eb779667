#include "links/QRController.h"

#include "platform/core/Log.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Object.h"

namespace Pelmora {

using Platform::Log;

void QRController::OnStart() {
  hadDecoder_ = static_cast<bool>(qrDecodeController);
  StartScanning();
}

void QRController::StartScanning() { StartTask(StartScanningTask()); }

Platform::Task<> QRController::StartScanningTask() {
  co_await Platform::WaitSeconds{0.5};
  StartQRScanner();
}

void QRController::StartQRScanner() {
  if (!qrDecodeController) return;
  hadDecoder_ = true;
  Log::Info("Starting QR Scanner");
  // The code handled last may still be in front of the camera: its time out of view starts now.
  if (held) held->lastRead = GetEngine().Now();
  qrDecodeController->GetObject().SetActive(true);
  scanned_ = qrDecodeController->onScanFinished.Subscribe([this](const std::string& text) { QRScanned(text); });
  qrDecodeController->Reset();
  qrDecodeController->StartWork();
}

void QRController::QRScanned(const std::string& result) {
  const double now = GetEngine().Now();
  const bool stillInView = held && held->text == result && now - held->lastRead < kGoneSeconds;
  if (stillInView) {
    held->lastRead = now;
  } else {
    held = HeldCode{result, now};
    handledHeld_ = true;
    Log::Info("QR Scanned: " + result);
    if (linkController) linkController->HandleLink(LinkController::ParseUrl(result));
    OnQRScanned.Raise(result);
  }
  if (qrDecodeController) qrDecodeController->Reset();
}

void QRController::StopQRScanner() {
  if (!qrDecodeController && !hadDecoder_) return;
  Log::Info("Stopping QR Scanner");
  // A decoder destroyed first, with its scene, has stopped its work itself.
  if (!qrDecodeController) return;
  qrDecodeController->StopWork();
  scanned_.Disconnect();
  qrDecodeController->GetObject().SetActive(false);
}

void QRController::OnDisable() {
  Log::Info("Disable");
  StopQRScanner();
  // The hold is for the screen that Back returns to from what this one's code opened; a screen
  // left otherwise lets the next one handle the code at once.
  if (!handledHeld_) held.reset();
}

}  // namespace Pelmora
