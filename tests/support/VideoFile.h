/*
 * Writes pictures held in memory to a video file, and gathers the frames that a camera source
 * delivers. Writing pushes each picture into a GStreamer pipeline and then waits for the pipeline
 * to report its end; gathering polls the source from the calling thread. Both hold up the caller,
 * and both waits are bounded in real time.
 */
#pragma once

#include <gst/app/gstappsrc.h>
#include <gst/gst.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/desktop/gstreamer/GstCamera.h"
#include "platform/desktop/gstreamer/Gstreamer.h"
#include "platform/services/Camera.h"
#include "platform/services/Texture.h"

namespace Pelmora::Testing {

// Writes the pictures (all of one size) as a motion-JPEG AVI file at `fps`; false when
// GStreamer cannot.
inline bool WriteVideo(const std::filesystem::path& path, const std::vector<Platform::Texture>& frames, int fps = 25) {
  // An empty list is refused first, because the size of the whole video is read from frames[0].
  if (frames.empty() || !Platform::Desktop::EnsureGStreamer()) return false;
  using Platform::Desktop::GstPtr;
  GError* error = nullptr;
  const Platform::Desktop::GstPipelinePtr pipeline(gst_parse_launch(
      "appsrc name=in format=time ! videoconvert ! jpegenc quality=95 ! avimux ! filesink name=out", &error));
  // gst_parse_launch can return a pipeline and still set an error, so the error decides, not the
  // pointer.
  if (const GstPtr<GError> failure{error}) return false;
  const GstPtr<GstElement> in(gst_bin_get_by_name(GST_BIN(pipeline.get()), "in"));
  const GstPtr<GstElement> out(gst_bin_get_by_name(GST_BIN(pipeline.get()), "out"));
  g_object_set(out.get(), "location", path.c_str(), nullptr);
  // appsrc passes bare bytes, so the caps must say how to read them.
  const GstPtr<GstCaps> caps(gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "RGBA", "width", G_TYPE_INT,
                                                 frames[0].width, "height", G_TYPE_INT, frames[0].height, "framerate",
                                                 GST_TYPE_FRACTION, fps, 1, nullptr));
  gst_app_src_set_caps(GST_APP_SRC(in.get()), caps.get());
  gst_element_set_state(pipeline.get(), GST_STATE_PLAYING);
  for (std::size_t i = 0; i < frames.size(); ++i) {
    GstBuffer* buffer = gst_buffer_new_allocate(nullptr, frames[i].rgba.size(), nullptr);
    gst_buffer_fill(buffer, 0, frames[i].rgba.data(), frames[i].rgba.size());
    // Stamped from the index, so rounding does not add up: at 25 fps picture 3 starts at 3 * 1 s /
    // 25 = 120 ms.
    GST_BUFFER_PTS(buffer) = gst_util_uint64_scale(i, GST_SECOND, fps);
    GST_BUFFER_DURATION(buffer) = gst_util_uint64_scale(1, GST_SECOND, fps);
    // The push takes over the buffer, so it is not released here.
    gst_app_src_push_buffer(GST_APP_SRC(in.get()), buffer);
  }
  gst_app_src_end_of_stream(GST_APP_SRC(in.get()));
  const GstPtr<GstBus> bus(gst_element_get_bus(pipeline.get()));
  // A timeout gives null, which counts as failure just as an error message does.
  const GstPtr<GstMessage> done(gst_bus_timed_pop_filtered(
      bus.get(), 30 * GST_SECOND, static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR)));
  return done && GST_MESSAGE_TYPE(done.get()) == GST_MESSAGE_EOS;
}

// Takes frames until the camera stops running (or `seconds` of real time pass: the pipeline
// runs on GStreamer's own threads, so there is no simulated clock to drive).
inline std::vector<Platform::CameraFrame> TakeAllFrames(Platform::CameraSource& camera, double seconds = 20) {
  std::vector<Platform::CameraFrame> frames;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  // Reaching the deadline is not reported: the frames taken so far are returned as if the camera
  // had stopped.
  while (camera.State() == Platform::CameraState::Running && std::chrono::steady_clock::now() < deadline) {
    if (auto frame = camera.TakeFrame())
      frames.push_back(std::move(*frame));
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return frames;
}

}  // namespace Pelmora::Testing
