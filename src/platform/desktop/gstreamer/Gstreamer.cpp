/*
 * Starts GStreamer once for the whole process and turns what pipelines deliver into plain data:
 * samples into pixels or textures, error messages into strings. TextureFromSample accepts one
 * format and leaves the copying to ReadSample; PopErrorText takes a message from a bus and has
 * MessageText read it. The results are copies, so they outlive the samples and messages they came
 * from.
 */
#include "platform/desktop/gstreamer/Gstreamer.h"

#include <gst/video/video.h>

#include <cstring>
#include <mutex>

namespace Pelmora::Platform::Desktop {

// The first call decides for good: its outcome stays in `failure`, where empty means started, and
// a failed start is not tried again.
Result<void> EnsureGStreamer() {
  static std::once_flag once;
  static std::string failure;
  std::call_once(once, [] {
    GError* error = nullptr;
    const bool started = gst_init_check(nullptr, nullptr, &error);
    const GstPtr<GError> owned(error);
    if (!started) failure = error ? error->message : "GStreamer does not start";
  });
  if (failure.empty()) return {};
  return Unexpected(failure);
}

std::optional<SamplePixels> ReadSample(GstSample* sample, int bytesPerPixel) {
  GstVideoInfo info;
  GstCaps* caps = sample ? gst_sample_get_caps(sample) : nullptr;
  GstBuffer* buffer = sample ? gst_sample_get_buffer(sample) : nullptr;
  if (!caps || !buffer || !gst_video_info_from_caps(&info, caps)) return std::nullopt;
  GstVideoFrame video;
  if (!gst_video_frame_map(&video, &info, buffer, GST_MAP_READ)) return std::nullopt;
  SamplePixels out;
  out.width = GST_VIDEO_FRAME_WIDTH(&video);
  out.height = GST_VIDEO_FRAME_HEIGHT(&video);
  const std::size_t row = static_cast<std::size_t>(out.width) * static_cast<std::size_t>(bytesPerPixel);
  out.pixels.resize(row * static_cast<std::size_t>(out.height));
  const auto* data = static_cast<const std::uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&video, 0));
  const int stride = GST_VIDEO_FRAME_PLANE_STRIDE(&video, 0);
  // Row by row, because the stride may exceed the picture: 5 pixels of 3 bytes take 15 here but 16
  // in the sample.
  for (int y = 0; y < out.height; ++y)
    std::memcpy(out.pixels.data() + row * static_cast<std::size_t>(y), data + static_cast<std::ptrdiff_t>(stride) * y,
                row);
  gst_video_frame_unmap(&video);
  // Nanoseconds to seconds: 1500000000 becomes 1.5.
  if (GST_BUFFER_PTS_IS_VALID(buffer)) out.time = static_cast<double>(GST_BUFFER_PTS(buffer)) / GST_SECOND;
  return out;
}

std::shared_ptr<Texture> TextureFromSample(GstSample* sample) {
  GstVideoInfo info;
  GstCaps* caps = sample ? gst_sample_get_caps(sample) : nullptr;
  if (!caps || !gst_video_info_from_caps(&info, caps) || GST_VIDEO_INFO_FORMAT(&info) != GST_VIDEO_FORMAT_RGBA)
    return nullptr;
  auto read = ReadSample(sample, 4);
  if (!read) return nullptr;
  auto texture = std::make_shared<Texture>();
  texture->width = read->width;
  texture->height = read->height;
  texture->rgba = std::move(read->pixels);
  return texture;
}

std::string MessageText(GstMessage* message) {
  GError* error = nullptr;
  if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR)
    gst_message_parse_error(message, &error, nullptr);
  else if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_WARNING)
    gst_message_parse_warning(message, &error, nullptr);
  const GstPtr<GError> owned(error);
  return error && error->message ? error->message : "unknown GStreamer error";
}

std::optional<std::string> PopErrorText(GstBus* bus) {
  // Does not wait; messages of other kinds queued before the error, or all of them when there is
  // none, are discarded.
  const GstPtr<GstMessage> message(gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR));
  if (!message) return std::nullopt;
  return MessageText(message.get());
}

}  // namespace Pelmora::Platform::Desktop
