#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/services/Camera.h"
#include "platform/services/Cameras.h"

namespace Pelmora::Platform::Web {

// The camera the page opens with getUserMedia, facing away from the visitor: one stream for the
// preview and the QR reading (web/page/pelmora-page.js), open while either reads it. Each frame
// of the app takes at most one new picture of it, drawn by the page at the size the preview asked
// for (never larger than the camera gives) straight into the frame's pixels.
class WebCamera final : public CameraSource {
 public:
  WebCamera(int maxWidth, int maxHeight) : maxWidth_(maxWidth), maxHeight_(maxHeight) {}
  ~WebCamera() override;

  void Start() override;
  void Stop() override;
  std::optional<CameraFrame> TakeFrame() override;
  CameraState State() const override;
  std::string Error() const override { return error_; }

  // The page could not open the camera: the visitor refused it, or there is none after all.
  static void Failed(const std::string& why);

 private:
  int maxWidth_;
  int maxHeight_;
  bool running_ = false;
  std::string error_;
  std::uint64_t number_ = 0;
  double startedAt_ = 0;
  static inline WebCamera* current_ = nullptr;
};

// The browser's cameras as the app sees them: the one getUserMedia gives for the camera facing
// away, when the page found a camera (or has not finished looking); none when it found none.
// The browser turns its pictures upright itself.
class WebCameraList final : public CameraList {
 public:
  static inline const std::string kBackCamera = "camera facing away";

  std::vector<CameraDevice> Devices() override;
  std::unique_ptr<CameraSource> Open(const std::string& name, int width, int height) override;
  CameraMounting Mounting(const std::string&) const override { return {}; }
};

}  // namespace Pelmora::Platform::Web
