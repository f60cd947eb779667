#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/desktop/gstreamer/GstCameraList.h"
#include "platform/services/Camera.h"
#include "platform/services/Cameras.h"
#include "platform/services/Video.h"

namespace Pelmora::Platform::Desktop {

// What the module pelmora_gstreamer.so offers (see Modules.h). Its objects are handed out
// through their interfaces: a caller outside the module does not need their classes' own type
// information.
struct GstreamerModule {
  // EnsureGStreamer: why GStreamer cannot start, empty when it runs.
  std::string (*ensure)();
  std::shared_ptr<VideoService> (*video)();  // a GstVideoService
  // A GstCameraList.
  std::shared_ptr<CameraList> (*cameras)(std::vector<CameraSetting> configured, bool findWebcams);
  // GstCameraList::DecoderCamera of a list made above.
  std::shared_ptr<CameraSource> (*decoderCamera)(std::shared_ptr<CameraList> list);
};

}  // namespace Pelmora::Platform::Desktop

extern "C" const void* pelmora_gstreamer_module();
