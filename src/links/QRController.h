#pragma once

#include <string>

#include "links/LinkController.h"
#include "platform/core/Event.h"
#include "platform/core/Task.h"
#include "platform/scene/Component.h"
#include "platform/services/QRDecoder.h"

namespace Pelmora {

// The QR screen: shortly after the screen opens it starts the decoder, hands every decoded
// text to link handling as a link, and scans on after each one until it is disabled.
class QRController : public Platform::Component {
 public:
  PELMORA_CLONEABLE(QRController)

  using QRHandler = std::function<void(const std::string&)>;

  Platform::Handle<LinkController> linkController;
  Platform::Handle<Platform::QRDecodeController> qrDecodeController;
  // Each decoded text, after link handling.
  Platform::Event<const std::string&> OnQRScanned;

  // Starts scanning half a second from now (what the screen does before its first frame).
  void StartScanning();
  Platform::Task<> StartScanningTask();
  void StartQRScanner();
  void QRScanned(const std::string& result);
  void StopQRScanner();

  void Remap(const Platform::RemapTable& table) override {
    linkController.Remap(table);
    qrDecodeController.Remap(table);
  }

 protected:
  void OnStart() override { StartScanning(); }
  void OnDisable() override;

 private:
  Platform::ScopedConnection scanned_;
};

}  // namespace Pelmora
