#include "platform/desktop/gstreamer/GstCamera.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <cstring>
#include <mutex>
#include <utility>

#include "platform/core/Log.h"
#include "platform/desktop/gstreamer/Gstreamer.h"

namespace Pelmora::Platform::Desktop {

namespace {

const char* CapsFormat(PixelFormat format) { return format == PixelFormat::Grey ? "GRAY8" : "RGBA"; }

std::optional<CameraFrame> CopyFrame(GstSample* sample, PixelFormat format) {
  auto read = ReadSample(sample, format == PixelFormat::Grey ? 1 : 4);
  if (!read) return std::nullopt;
  CameraFrame frame;
  frame.width = read->width;
  frame.height = read->height;
  frame.format = format;
  frame.pixels = std::move(read->pixels);
  frame.time = read->time.value_or(0);
  return frame;
}

}  // namespace

GstCamera::GstCamera(CameraOptions options) : options_(std::move(options)) {}

GstCamera::~GstCamera() { Close(); }

void GstCamera::Start() {
  Close();
  fileIndex_ = 0;
  frames_ = 0;
  error_.clear();
  if (const std::string failure = EnsureGStreamer(); !failure.empty()) return Fail(failure);
  if (!options_.device && options_.files.empty()) return Fail("No camera device or file given.");
  state_ = CameraState::Running;
  Open();
}

void GstCamera::Stop() {
  Close();
  if (state_ == CameraState::Running) state_ = CameraState::Idle;
}

bool GstCamera::Open() {
  const bool device = options_.device.has_value();
  const bool live = device || options_.realTime;
  // Names are set as properties, not written into the description, so no quoting is needed.
  std::string description =
      device ? "v4l2src name=source ! videoconvert" : "filesrc name=source ! decodebin ! videoconvert";
  description += std::string(" ! video/x-raw,format=") + CapsFormat(options_.format) +
                 " ! appsink name=sink max-buffers=1 emit-signals=false" + (live ? " drop=true" : " drop=false") +
                 (options_.realTime && !device ? " sync=true" : " sync=false");
  GError* error = nullptr;
  pipeline_ = gst_parse_launch(description.c_str(), &error);
  if (error) {
    std::string text = error->message;
    g_error_free(error);
    if (pipeline_) gst_object_unref(pipeline_);
    pipeline_ = nullptr;
    Fail("Cannot build the camera pipeline: " + text);
    return false;
  }
  GstElement* source = gst_bin_get_by_name(GST_BIN(pipeline_), "source");
  if (device)
    g_object_set(source, "device", options_.device->c_str(), nullptr);
  else
    g_object_set(source, "location", options_.files[fileIndex_].c_str(), nullptr);
  gst_object_unref(source);
  sink_ = gst_bin_get_by_name(GST_BIN(pipeline_), "sink");
  if (gst_element_set_state(pipeline_, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
    if (!ReadErrors()) Fail("The camera does not start: " + (device ? *options_.device : options_.files[fileIndex_]));
    return false;
  }
  return true;
}

void GstCamera::Close() {
  if (pipeline_) {
    gst_element_set_state(pipeline_, GST_STATE_NULL);
    gst_object_unref(pipeline_);
  }
  if (sink_) gst_object_unref(sink_);
  pipeline_ = nullptr;
  sink_ = nullptr;
}

void GstCamera::Fail(std::string error) {
  Close();
  error_ = std::move(error);
  state_ = CameraState::Failed;
  Log::Error("Camera: " + error_);
}

bool GstCamera::ReadErrors() {
  if (!pipeline_) return false;
  GstBus* bus = gst_element_get_bus(pipeline_);
  GstMessage* message = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR);
  gst_object_unref(bus);
  if (!message) return false;
  GError* error = nullptr;
  gst_message_parse_error(message, &error, nullptr);
  const std::string where = options_.device ? *options_.device : options_.files[fileIndex_];
  std::string text = where + ": " + (error ? error->message : "camera error");
  if (error) g_error_free(error);
  gst_message_unref(message);
  Fail(std::move(text));
  return true;
}

std::optional<CameraFrame> GstCamera::TakeFrame() {
  while (state_ == CameraState::Running && sink_) {
    if (ReadErrors()) return std::nullopt;
    if (GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink_), 0)) {
      auto frame = CopyFrame(sample, options_.format);
      gst_sample_unref(sample);
      if (frame) frame->number = ++frames_;
      return frame;
    }
    if (options_.device || !gst_app_sink_is_eos(GST_APP_SINK(sink_))) return std::nullopt;
    // This file has ended: on to the next, within the same call, so no frame is lost waiting.
    Close();
    if (++fileIndex_ >= options_.files.size()) {
      state_ = CameraState::Ended;
      return std::nullopt;
    }
    if (!Open()) return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace Pelmora::Platform::Desktop
