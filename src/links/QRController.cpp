#include "links/QRController.h"

#include "platform/core/Log.h"
#include "platform/scene/Object.h"

namespace Pelmora {

using Platform::Log;

void QRController::StartScanning() { StartTask(StartScanningTask()); }

Platform::Task<> QRController::StartScanningTask() {
  co_await Platform::WaitSeconds{0.5};
  StartQRScanner();
}

void QRController::StartQRScanner() {
  if (!qrDecodeController) return;
  Log::Info("Starting QR Scanner");
  qrDecodeController->GetObject().SetActive(true);
  scanned_ = qrDecodeController->onScanFinished.Subscribe([this](const std::string& text) { QRScanned(text); });
  qrDecodeController->Reset();
  qrDecodeController->StartWork();
}

void QRController::QRScanned(const std::string& result) {
  Log::Info("QR Scanned: " + result);
  if (linkController) linkController->HandleLink(LinkController::ParseUrl(result));
  OnQRScanned.Raise(result);
  if (qrDecodeController) qrDecodeController->Reset();
}

void QRController::StopQRScanner() {
  if (!qrDecodeController) return;
  Log::Info("Stopping QR Scanner");
  qrDecodeController->StopWork();
  scanned_.Disconnect();
  qrDecodeController->GetObject().SetActive(false);
}

void QRController::OnDisable() {
  Log::Info("Disable");
  StopQRScanner();
}

}  // namespace Pelmora
