#include "platform/desktop/gstreamer/Gstreamer.h"

#include <gst/video/video.h>

#include <cstring>
#include <mutex>

namespace Pelmora::Platform::Desktop {

void EnsureGstreamer() {
  static std::once_flag once;
  std::call_once(once, [] { gst_init(nullptr, nullptr); });
}

void GstPipelineStop::operator()(GstElement* pipeline) const {
  if (!pipeline) return;
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(pipeline);
}

std::shared_ptr<Texture> TextureFromSample(GstSample* sample) {
  if (!sample) return nullptr;
  GstVideoInfo info;
  GstCaps* caps = gst_sample_get_caps(sample);
  GstBuffer* buffer = gst_sample_get_buffer(sample);
  if (!caps || !buffer || !gst_video_info_from_caps(&info, caps) ||
      GST_VIDEO_INFO_FORMAT(&info) != GST_VIDEO_FORMAT_RGBA)
    return nullptr;
  GstVideoFrame frame;
  if (!gst_video_frame_map(&frame, &info, buffer, GST_MAP_READ)) return nullptr;
  auto texture = std::make_shared<Texture>();
  texture->width = GST_VIDEO_FRAME_WIDTH(&frame);
  texture->height = GST_VIDEO_FRAME_HEIGHT(&frame);
  const std::size_t row = static_cast<std::size_t>(texture->width) * 4;
  texture->rgba.resize(row * static_cast<std::size_t>(texture->height));
  const auto* source = static_cast<const std::uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0));
  const int stride = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0);
  for (int y = 0; y < texture->height; ++y)
    std::memcpy(texture->rgba.data() + row * static_cast<std::size_t>(y), source + static_cast<std::ptrdiff_t>(stride) * y, row);
  gst_video_frame_unmap(&frame);
  return texture;
}

std::string MessageText(GstMessage* message) {
  GError* error = nullptr;
  gchar* debug = nullptr;
  if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR)
    gst_message_parse_error(message, &error, &debug);
  else if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_WARNING)
    gst_message_parse_warning(message, &error, &debug);
  std::string text = error && error->message ? error->message : "unknown GStreamer error";
  if (error) g_error_free(error);
  g_free(debug);
  return text;
}

}  // namespace Pelmora::Platform::Desktop
