#pragma once

#include <memory>
#include <string>

#include "platform/core/Event.h"
#include "platform/scene/Component.h"

namespace Pelmora::Platform {

// The phone's QR decoder on its camera feed. Frames are decoded in the background; the
// scan-finished event is raised on the main thread once per decoded code, and then nothing
// is decoded until Reset.
class QRDecoder {
 public:
  virtual ~QRDecoder() = default;
  // Opens the camera and begins decoding.
  virtual void Start() = 0;
  // Stops decoding and closes the camera; a result still on its way is dropped.
  virtual void Stop() = 0;
  // Allows decoding again after a result.
  virtual void Reset() = 0;
  // Started and not stopped.
  virtual bool Running() const = 0;

  Event<const std::string&> OnScanFinished;
};

// The decoder's component in a scene: what the QR screen drives. It works through the host's
// decoder service and stops it when it goes away, so no camera outlives its screen.
class QRDecodeController : public Component {
 public:
  PELMORA_CLONEABLE(QRDecodeController)

  // Raised with each decoded text, on the main thread.
  Event<const std::string&> onScanFinished;

  // Open the camera and decode; does nothing when the host has no decoder.
  void StartWork();
  void StopWork();
  void Reset();
  bool Working() const { return decoder_ && decoder_->Running(); }

 protected:
  void OnDestroy() override { StopWork(); }

 private:
  std::shared_ptr<QRDecoder> decoder_;
  ScopedConnection scanned_;
};

}  // namespace Pelmora::Platform
