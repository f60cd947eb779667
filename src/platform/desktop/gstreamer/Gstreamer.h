#pragma once

#include <gst/gst.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop/gstreamer/EnsureGStreamer.h"
#include "platform/services/Texture.h"

namespace Pelmora::Platform::Desktop {

struct GstObjectUnref {
  void operator()(gpointer object) const {
    if (object) gst_object_unref(object);
  }
};
template <class T>
using GstPtr = std::unique_ptr<T, GstObjectUnref>;

// A pipeline that is brought to the NULL state before it goes, which stops its threads.
struct GstPipelineStop {
  void operator()(GstElement* pipeline) const;
};
using GstPipelinePtr = std::unique_ptr<GstElement, GstPipelineStop>;

// A video sample's picture in tight rows, top to bottom: GStreamer pads each row to four bytes.
struct SamplePixels {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;
  std::optional<double> time;  // seconds into the stream, when the sample says
};
std::optional<SamplePixels> ReadSample(GstSample* sample, int bytesPerPixel);

// An RGBA sample from an appsink as a texture; none when it holds no readable picture.
std::shared_ptr<Texture> TextureFromSample(GstSample* sample);

// The text of an error or warning message.
std::string MessageText(GstMessage* message);

}  // namespace Pelmora::Platform::Desktop
