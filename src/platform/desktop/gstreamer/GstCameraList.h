#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop/CameraSetting.h"
#include "platform/services/Cameras.h"
#include "platform/services/SharedCamera.h"

namespace Pelmora::Platform::Desktop {

// The desktop's cameras: those the settings name, in their order, then every webcam GStreamer
// finds (through v4l2src), named by its device node. A desktop's webcam looks at whoever sits
// before it, so it faces the user.
//
// Each camera is one GStreamer pipeline however many read it: the preview's texture and the QR
// decoder are taps of one shared feed while both are open.
class GstCameraList final : public CameraList {
 public:
  explicit GstCameraList(std::vector<CameraSetting> configured, bool findWebcams = true);

  std::vector<CameraDevice> Devices() override;
  // A following tap: the preview's.
  std::unique_ptr<CameraSource> Open(const std::string& name, int width, int height) override;
  CameraMounting Mounting(const std::string& name) const override;

  // The QR decoder's camera: a leading tap of the camera a preview prefers, chosen when it
  // starts (so the webcam search waits until a QR screen opens); it fails, saying so, when
  // there is no camera.
  static std::shared_ptr<CameraSource> DecoderCamera(std::shared_ptr<GstCameraList> list);

  // The feed of a camera in the list, made when none is open; none for a name not in it.
  std::shared_ptr<SharedCamera> Feed(const std::string& name);

 private:
  const CameraSetting* Find(const std::string& name) const;

  std::vector<CameraSetting> cameras_;
  bool findWebcams_;
  bool searched_ = false;
  std::map<std::string, std::weak_ptr<SharedCamera>> feeds_;
};

}  // namespace Pelmora::Platform::Desktop
