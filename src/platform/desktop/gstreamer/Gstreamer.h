#pragma once

#include <gst/gst.h>

#include <memory>
#include <string>

#include "platform/services/Texture.h"

namespace Pelmora::Platform::Desktop {

// Initialises GStreamer once for the process; safe from any thread.
void EnsureGstreamer();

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

// An RGBA sample from an appsink as a texture, rows top to bottom; none when it holds no
// readable RGBA picture.
std::shared_ptr<Texture> TextureFromSample(GstSample* sample);

// The text of an error or warning message.
std::string MessageText(GstMessage* message);

}  // namespace Pelmora::Platform::Desktop
