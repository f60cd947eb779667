#pragma once

#include <optional>
#include <string>

#include "links/LinkController.h"
#include "platform/core/Event.h"
#include "platform/core/Task.h"
#include "platform/scene/Component.h"
#include "platform/services/QRDecoder.h"

namespace Pelmora {

// The QR screen: shortly after the screen opens it starts the decoder, hands every decoded
// text to link handling as a link, and scans on after each one until it is disabled.
//
// A code is handled once while it stays in view: the decoder reads it again in every picture,
// and each reading would open its artwork again (straight after Back from it) or show its
// message again. The same text counts as a new code only once it has not been read for
// kGoneSeconds of scanning, on this screen or on the next one when this one's code led there
// (Back from the artwork it opened).
class QRController : public Platform::Component {
 public:
  PELMORA_CLONEABLE(QRController)

  using QRHandler = std::function<void(const std::string&)>;

  Platform::Handle<LinkController> linkController;
  Platform::Handle<Platform::QRDecodeController> qrDecodeController;
  // Each decoded text, after link handling.
  Platform::Event<const std::string&> OnQRScanned;

  static constexpr double kGoneSeconds = 1.0;

  // Starts scanning half a second from now (what the screen does before its first frame).
  void StartScanning();
  Platform::Task<> StartScanningTask();
  void StartQRScanner();
  void QRScanned(const std::string& result);
  void StopQRScanner();

  static void ResetProcessState() { held.reset(); }

  void Remap(const Platform::RemapTable& table) override {
    linkController.Remap(table);
    qrDecodeController.Remap(table);
  }

 protected:
  void OnStart() override;
  void OnDisable() override;

 private:
  // Process-wide: the code handled last, and when it was last read (engine time), so that it
  // outlives the screen it was read on.
  struct HeldCode {
    std::string text;
    double lastRead = 0;
  };
  static inline std::optional<HeldCode> held;

  Platform::ScopedConnection scanned_;
  // A decoder was set: the scene may have destroyed it before this component when it goes.
  bool hadDecoder_ = false;
  // The held code was handled here, not only seen again.
  bool handledHeld_ = false;
};

}  // namespace Pelmora
