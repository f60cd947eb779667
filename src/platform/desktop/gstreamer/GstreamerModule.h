#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/core/Result.h"
#include "platform/desktop/CameraSetting.h"
#include "platform/services/Camera.h"
#include "platform/services/Cameras.h"
#include "platform/services/Video.h"

namespace Pelmora::Platform::Desktop {

// A camera list and the QR decoder's camera on it (GstCameraList::DecoderCamera): made
// together, so that no caller has to know the list's own class to find the decoder's camera.
struct GstreamerCameras {
  std::shared_ptr<CameraList> list;
  std::shared_ptr<CameraSource> decoderCamera;
};

// What the module pelmora_gstreamer.so offers (see Modules.h). Its objects are handed out
// through their interfaces: a caller outside the module does not need their classes' own type
// information.
struct GstreamerModule {
  static constexpr std::uint32_t kVersion = 2;
  std::uint32_t version = kVersion;
  // EnsureGStreamer: why GStreamer cannot start.
  Result<void> (*ensure)();
  std::shared_ptr<VideoService> (*video)();  // a GstVideoService
  // A GstCameraList.
  GstreamerCameras (*cameras)(std::vector<CameraSetting> configured, bool findWebcams);
};

}  // namespace Pelmora::Platform::Desktop

extern "C" const void* pelmora_gstreamer_module();
