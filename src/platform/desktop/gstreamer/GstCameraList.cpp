#include "platform/desktop/gstreamer/GstCameraList.h"

#include <utility>

#include "platform/desktop/gstreamer/GstCamera.h"
#include "platform/desktop/gstreamer/Gstreamer.h"

namespace Pelmora::Platform::Desktop {

namespace {

// Device nodes of the video sources GStreamer's device monitor finds.
std::vector<std::string> FindWebcams() {
  std::vector<std::string> nodes;
  if (!EnsureGStreamer().empty()) return nodes;
  GstDeviceMonitor* monitor = gst_device_monitor_new();
  gst_device_monitor_add_filter(monitor, "Video/Source", nullptr);
  if (gst_device_monitor_start(monitor)) {
    GList* devices = gst_device_monitor_get_devices(monitor);
    for (GList* item = devices; item; item = item->next) {
      auto* device = GST_DEVICE(item->data);
      if (GstStructure* properties = gst_device_get_properties(device)) {
        if (const gchar* path = gst_structure_get_string(properties, "device.path")) nodes.emplace_back(path);
        gst_structure_free(properties);
      }
    }
    g_list_free_full(devices, gst_object_unref);
    gst_device_monitor_stop(monitor);
  }
  gst_object_unref(monitor);
  return nodes;
}

}  // namespace

GstCameraList::GstCameraList(std::vector<CameraSetting> configured, bool findWebcams)
    : cameras_(std::move(configured)), findWebcams_(findWebcams) {}

std::vector<CameraDevice> GstCameraList::Devices() {
  if (findWebcams_ && !searched_) {
    searched_ = true;
    for (std::string& node : FindWebcams())
      if (!Find(node)) cameras_.push_back({node, {}, node, true, 0, false});
  }
  std::vector<CameraDevice> devices;
  for (const CameraSetting& camera : cameras_) devices.push_back({camera.name, camera.frontFacing});
  return devices;
}

const CameraSetting* GstCameraList::Find(const std::string& name) const {
  for (const CameraSetting& camera : cameras_)
    if (camera.name == name) return &camera;
  return nullptr;
}

// GStreamer's camera gives the size the device or file has; the size asked for is a wish.
std::unique_ptr<CameraSource> GstCameraList::Open(const std::string& name, int, int) {
  const CameraSetting* camera = Find(name);
  if (!camera) return nullptr;
  if (camera->device) return std::make_unique<GstCamera>(CameraOptions::Device(*camera->device));
  return std::make_unique<GstCamera>(CameraOptions::Files(camera->files, PixelFormat::Rgba, true));
}

CameraMounting GstCameraList::Mounting(const std::string& name) const {
  const CameraSetting* camera = Find(name);
  return camera ? CameraMounting{camera->rotation, camera->verticallyMirrored} : CameraMounting{};
}

}  // namespace Pelmora::Platform::Desktop
