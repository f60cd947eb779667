/*
 * Builds the list of cameras from the configured ones plus webcams found on demand, and hands out
 * taps on feeds that readers of the same camera share. Devices() runs the webcam search on its
 * first call and appends what it finds; Feed(), Open() and Mounting() only look names up, so a
 * webcam's name resolves only after Devices() has run. The decoder's source follows that order
 * itself: its Start() calls Devices(), picks a camera, then taps its feed. Feeds are held weakly
 * here, so the list alone keeps no camera open.
 */
#include "platform/desktop/gstreamer/GstCameraList.h"

#include <utility>

#include "platform/core/Log.h"
#include "platform/desktop/gstreamer/GstCamera.h"
#include "platform/desktop/gstreamer/Gstreamer.h"

namespace Pelmora::Platform::Desktop {

namespace {

// Device nodes of the video sources GStreamer's device monitor finds.
std::vector<std::string> FindWebcams() {
  std::vector<std::string> nodes;
  // Without GStreamer the result is empty, which leaves the configured cameras usable by name.
  if (!EnsureGStreamer()) return nodes;
  const GstPtr<GstDeviceMonitor> monitor(gst_device_monitor_new());
  gst_device_monitor_add_filter(monitor.get(), "Video/Source", nullptr);
  if (gst_device_monitor_start(monitor.get())) {
    const GstPtr<GList> devices(gst_device_monitor_get_devices(monitor.get()));
    for (GList* item = devices.get(); item; item = item->next) {
      const GstPtr<GstStructure> properties(gst_device_get_properties(GST_DEVICE(item->data)));
      if (!properties) continue;
      // The string belongs to the structure, which is freed at the end of this pass, so the node
      // is copied. A device without this property is passed over.
      if (const gchar* path = gst_structure_get_string(properties.get(), "device.path")) nodes.emplace_back(path);
    }
    gst_device_monitor_stop(monitor.get());
  }
  return nodes;
}

// The decoder's camera, found in the list when it starts.
class PreferredCameraSource final : public CameraSource {
 public:
  explicit PreferredCameraSource(std::shared_ptr<GstCameraList> list) : list_(std::move(list)) {}

  void Start() override {
    // A tap is kept for later starts, so the camera is chosen once. After a failed start there is
    // still none, and the next start asks the list again.
    if (!tap_) {
      const std::vector<CameraDevice> devices = list_->Devices();
      const CameraDevice* chosen = PreferredCamera(devices);
      if (auto feed = chosen ? list_->Feed(chosen->name) : nullptr) {
        tap_ = feed->Tap(true);
      } else {
        error_ = "no camera to read QR codes from.";
        Log::Error("Camera: " + error_);
        return;
      }
    }
    tap_->Start();
  }
  void Stop() override {
    if (tap_) tap_->Stop();
  }
  std::optional<CameraFrame> TakeFrame() override { return tap_ ? tap_->TakeFrame() : std::nullopt; }
  CameraState State() const override {
    return tap_ ? tap_->State() : error_.empty() ? CameraState::Idle : CameraState::Failed;
  }
  std::string Error() const override { return tap_ ? tap_->Error() : error_; }
  std::vector<std::string> Skipped() const override { return tap_ ? tap_->Skipped() : std::vector<std::string>{}; }

 private:
  std::shared_ptr<GstCameraList> list_;
  std::unique_ptr<CameraSource> tap_;
  std::string error_;
};

}  // namespace

GstCameraList::GstCameraList(std::vector<CameraSetting> configured, bool findWebcams)
    : cameras_(std::move(configured)), findWebcams_(findWebcams) {}

std::vector<CameraDevice> GstCameraList::Devices() {
  if (findWebcams_ && !searched_) {
    // Set before the search, so one that finds nothing is not repeated, and a webcam plugged in
    // later does not appear.
    searched_ = true;
    for (std::string& node : FindWebcams())
      if (!Find(node)) cameras_.push_back({node, {}, node, true, 0, false, true});
  }
  std::vector<CameraDevice> devices;
  for (const CameraSetting& camera : cameras_) devices.push_back({camera.name, camera.frontFacing});
  return devices;
}

// The first match wins. The pointer leads into cameras_, so it must not be kept across a Devices()
// call that may append.
const CameraSetting* GstCameraList::Find(const std::string& name) const {
  for (const CameraSetting& camera : cameras_)
    if (camera.name == name) return &camera;
  return nullptr;
}

std::shared_ptr<SharedCamera> GstCameraList::Feed(const std::string& name) {
  const CameraSetting* camera = Find(name);
  if (!camera) return nullptr;
  // An entry whose feed has been released locks to null, and a new feed then replaces it under the
  // same name.
  if (auto open = feeds_[name].lock()) return open;
  std::shared_ptr<SharedCamera> feed;
  if (camera->device)
    feed = std::make_shared<SharedCamera>(std::make_unique<GstCamera>(CameraOptions::Device(*camera->device)), false);
  else
    feed = std::make_shared<SharedCamera>(
        std::make_unique<GstCamera>(CameraOptions::Files(camera->files, PixelFormat::Rgba, camera->paced)),
        !camera->paced);
  feeds_[name] = feed;
  return feed;
}

// GStreamer's camera gives the size the device or file has; the size asked for is a wish.
std::unique_ptr<CameraSource> GstCameraList::Open(const std::string& name, int, int) {
  auto feed = Feed(name);
  return feed ? feed->Tap(false) : nullptr;
}

std::shared_ptr<CameraSource> GstCameraList::DecoderCamera(std::shared_ptr<GstCameraList> list) {
  return std::make_shared<PreferredCameraSource>(std::move(list));
}

CameraMounting GstCameraList::Mounting(const std::string& name) const {
  const CameraSetting* camera = Find(name);
  return camera ? CameraMounting{camera->rotation, camera->verticallyMirrored} : CameraMounting{};
}

}  // namespace Pelmora::Platform::Desktop
