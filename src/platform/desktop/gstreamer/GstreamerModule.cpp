/*
 * Gathers the start check, the video service and the camera list in one table of functions, whose
 * address the exported C function gives out untyped.
 */
#include "platform/desktop/gstreamer/GstreamerModule.h"

#include "platform/desktop/gstreamer/EnsureGStreamer.h"
#include "platform/desktop/gstreamer/GstCameraList.h"
#include "platform/desktop/gstreamer/GstVideoService.h"

namespace Pelmora::Platform::Desktop {
namespace {

const GstreamerModule kModule{
    .ensure = EnsureGStreamer,
    .video = []() -> std::shared_ptr<VideoService> { return std::make_shared<GstVideoService>(); },
    .cameras = [](std::vector<CameraSetting> configured, bool findWebcams) -> GstreamerCameras {
      auto list = std::make_shared<GstCameraList>(std::move(configured), findWebcams);
      // The decoder's camera is made from the very list returned beside it, so both share one.
      return {list, GstCameraList::DecoderCamera(list)};
    },
};

}  // namespace
}  // namespace Pelmora::Platform::Desktop

extern "C" const void* pelmora_gstreamer_module() { return &Pelmora::Platform::Desktop::kModule; }
