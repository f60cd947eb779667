#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/services/Cameras.h"

namespace Pelmora::Platform::Desktop {

// A camera the settings name: picture or video files seen in turn (played at their own pace),
// or a webcam's device node, with how its picture comes out.
struct CameraSetting {
  std::string name;
  std::vector<std::string> files;
  std::optional<std::string> device;
  bool frontFacing = false;
  int rotation = 0;  // degrees
  bool verticallyMirrored = false;
};

// The desktop's cameras: those the settings name, in their order, then every webcam GStreamer
// finds (through v4l2src), named by its device node. A desktop's webcam looks at whoever sits
// before it, so it faces the user.
class GstCameraList final : public CameraList {
 public:
  explicit GstCameraList(std::vector<CameraSetting> configured, bool findWebcams = true);

  std::vector<CameraDevice> Devices() override;
  std::unique_ptr<CameraSource> Open(const std::string& name, int width, int height) override;
  CameraMounting Mounting(const std::string& name) const override;

 private:
  const CameraSetting* Find(const std::string& name) const;

  std::vector<CameraSetting> cameras_;
  bool findWebcams_;
  bool searched_ = false;
};

}  // namespace Pelmora::Platform::Desktop
