#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/core/Event.h"
#include "platform/desktop/JobThread.h"
#include "platform/services/Camera.h"
#include "platform/services/QRDecoder.h"

namespace Pelmora::Platform {
class MainThreadQueue;
}

namespace Pelmora::Platform::Desktop {

// Reads QR codes (no other format) with ZXing from grey frames of one camera, on a worker
// thread of its own. Each frame hook (`beforeFrame`, the engine's OnBeforeFrame) takes the
// camera's next frame when the worker is free and nothing was found since the last reset, so
// a file is read to its last frame and a webcam gives its newest picture. The result is
// handed to the main thread through `queue`; both must outlive the decoder.
class ZXingQRDecoder final : public QRDecoder {
 public:
  ZXingQRDecoder(std::shared_ptr<CameraSource> camera, Event<>& beforeFrame, MainThreadQueue& queue);
  // Waits for a frame being decoded; a result on its way is dropped.
  ~ZXingQRDecoder() override;
  ZXingQRDecoder(const ZXingQRDecoder&) = delete;
  ZXingQRDecoder& operator=(const ZXingQRDecoder&) = delete;

  void Start() override;
  void Stop() override;
  void Reset() override;
  bool Running() const override { return running_; }

  CameraSource& Camera() { return *camera_; }
  // No frame is being decoded and no result waits to be delivered.
  bool Idle() const { return !busy_; }
  // Frames handed to the worker since the decoder was made.
  std::uint64_t FramesDecoded() const { return framesDecoded_; }

  // The text of the first QR code in a grey picture (one byte a pixel, rows tight); none when
  // there is none. Safe on any thread.
  static std::optional<std::string> Decode(const CameraFrame& grey);

 private:
  void OnBeforeFrame();
  void Delivered(std::uint64_t generation, std::optional<std::string> text);

  std::shared_ptr<CameraSource> camera_;
  MainThreadQueue& queue_;
  bool running_ = false;
  bool found_ = false;
  bool busy_ = false;
  // Counts starts and stops, so a result from before either is dropped.
  std::uint64_t generation_ = 0;
  std::uint64_t framesDecoded_ = 0;
  // Read by the worker's deliveries: they find it empty once the decoder is gone.
  std::shared_ptr<ZXingQRDecoder*> self_ = std::make_shared<ZXingQRDecoder*>(this);
  ScopedConnection frames_;
  JobThread worker_;  // last: joined first
};

}  // namespace Pelmora::Platform::Desktop
