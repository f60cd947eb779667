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

// How a reference GStreamer gave us is let go, type by type: an object (element, pad, bus,
// monitor) drops it, a sample, caps or message drops its own kind, the rest are freed. A type
// not listed here cannot be held, so nothing is let go the wrong way.
struct GstRelease {
  void operator()(GstElement* element) const { gst_object_unref(element); }
  void operator()(GstPad* pad) const { gst_object_unref(pad); }
  void operator()(GstBus* bus) const { gst_object_unref(bus); }
  void operator()(GstDeviceMonitor* monitor) const { gst_object_unref(monitor); }
  void operator()(GstSample* sample) const { gst_sample_unref(sample); }
  void operator()(GstCaps* caps) const { gst_caps_unref(caps); }
  void operator()(GstMessage* message) const { gst_message_unref(message); }
  void operator()(GstStructure* structure) const { gst_structure_free(structure); }
  void operator()(GstIterator* iterator) const { gst_iterator_free(iterator); }
  void operator()(GError* error) const { g_error_free(error); }
  // A list of objects, as the device monitor gives them: each dropped, then the list.
  void operator()(GList* objects) const { g_list_free_full(objects, gst_object_unref); }
};
template <class T>
using GstPtr = std::unique_ptr<T, GstRelease>;

// An object made with a floating reference (a new element), taken as ours: whoever we add it to
// takes a reference of its own.
template <class T>
GstPtr<T> AdoptFloating(T* object) {
  if (object) gst_object_ref_sink(object);
  return GstPtr<T>(object);
}

// A pipeline that is brought to the NULL state before it goes, which stops its threads.
struct GstPipelineStop {
  void operator()(GstElement* pipeline) const {
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
  }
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
// The text of the first error message waiting on the bus, which is taken off it; none when no
// error waits.
std::optional<std::string> PopErrorText(GstBus* bus);

}  // namespace Pelmora::Platform::Desktop
