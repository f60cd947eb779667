#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Result.h"
#include "platform/desktop/gstreamer/GstCameraList.h"
#include "platform/services/Camera.h"
#include "platform/services/Cameras.h"
#include "platform/services/Video.h"

namespace Pelmora::Platform::Desktop {

// What the module pelmora_gstreamer.so offers (see Modules.h). Its objects are handed out
// through their interfaces: a caller outside the module does not need their classes' own type
// information.
struct GstreamerModule {
  static constexpr std::uint32_t kVersion = 1;
  std::uint32_t version = kVersion;
  // EnsureGStreamer: why GStreamer cannot start.
  Result<void> (*ensure)();
  std::shared_ptr<VideoService> (*video)();  // a GstVideoService
  // A GstCameraList.
  std::shared_ptr<CameraList> (*cameras)(std::vector<CameraSetting> configured, bool findWebcams);
  // GstCameraList::DecoderCamera of a list made above.
  std::shared_ptr<CameraSource> (*decoderCamera)(std::shared_ptr<CameraList> list);
};

}  // namespace Pelmora::Platform::Desktop

extern "C" const void* pelmora_gstreamer_module();
