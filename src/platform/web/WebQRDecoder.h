#pragma once

#include <string>

#include "platform/core/MainThreadQueue.h"
#include "platform/services/QRDecoder.h"

namespace Pelmora::Platform::Web {

// QR codes read by the browser: the page opens the camera (getUserMedia, the one facing away
// from the visitor) and hands each code read in the camera's frames, by the browser's
// BarcodeDetector or, without one, by zxing-cpp built to WebAssembly (web/page/pelmora-page.js).
// One decoder serves the page; a code is delivered once until Reset, through the frame loop's
// queue.
class WebQRDecoder final : public QRDecoder {
 public:
  explicit WebQRDecoder(MainThreadQueue& queue);
  ~WebQRDecoder() override;

  void Start() override;
  void Stop() override;
  void Reset() override { found_ = false; }
  bool Running() const override { return running_; }

  // A code the page read.
  static void Read(const std::string& text);

 private:
  MainThreadQueue& queue_;
  bool running_ = false;
  bool found_ = false;
  static inline WebQRDecoder* current_ = nullptr;
};

}  // namespace Pelmora::Platform::Web
