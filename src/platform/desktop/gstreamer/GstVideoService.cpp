#include "platform/desktop/gstreamer/GstVideoService.h"

#include <gst/app/gstappsink.h>

#include <string>
#include <utility>

#include "platform/core/Log.h"
#include "platform/desktop/gstreamer/Gstreamer.h"

namespace Pelmora::Platform::Desktop {

namespace {

GstPtr<GstElement> Make(const char* factory) { return AdoptFloating(gst_element_factory_make(factory, nullptr)); }

// autoaudiosink stands in a fakesink of its own when no real sink opens.
bool AutoAudioSinkOpens() {
  const GstPtr<GstElement> sink = Make("autoaudiosink");
  if (!sink) return false;
  bool real = gst_element_set_state(sink.get(), GST_STATE_READY) != GST_STATE_CHANGE_FAILURE;
  if (real) {
    const GstPtr<GstIterator> children(gst_bin_iterate_elements(GST_BIN(sink.get())));
    GValue item = G_VALUE_INIT;
    bool any = false;
    while (gst_iterator_next(children.get(), &item) == GST_ITERATOR_OK) {
      auto* child = GST_ELEMENT(g_value_get_object(&item));
      GstElementFactory* factory = gst_element_get_factory(child);
      any = true;
      if (factory && std::string(GST_OBJECT_NAME(factory)) == "fakesink") real = false;
      g_value_reset(&item);
    }
    g_value_unset(&item);
    real = real && any;
  }
  gst_element_set_state(sink.get(), GST_STATE_NULL);
  return real;
}

class GstVideoStream final : public VideoStream {
 public:
  // A stream that cannot play, and says why.
  explicit GstVideoStream(std::string error) : error_(std::move(error)) {}
  // `silenceTold`, when the sound has no server to go to: the warning is given once a video
  // plays, by the first stream that does.
  GstVideoStream(const std::filesystem::path& file, bool paced, std::optional<bool> sound,
                 std::shared_ptr<bool> silenceTold)
      : silenceTold_(std::move(silenceTold)) {
    pipeline_.reset(gst_pipeline_new(nullptr));
    const GstPtr<GstElement> source = Make("filesrc");
    const GstPtr<GstElement> decode = Make("decodebin");
    const GstPtr<GstElement> convert = Make("videoconvert");
    const GstPtr<GstElement> sink = Make("appsink");
    if (!source || !decode || !convert || !sink) {
      error_ = "a GStreamer element is missing (filesrc, decodebin, videoconvert or appsink)";
      return;
    }
    g_object_set(source.get(), "location", file.c_str(), nullptr);
    const GstPtr<GstCaps> caps(gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "RGBA", nullptr));
    // Only the newest picture matters: older ones are dropped rather than holding up decoding.
    g_object_set(sink.get(), "caps", caps.get(), "max-buffers", 1u, "drop", TRUE, "sync", paced ? TRUE : FALSE,
                 nullptr);
    // The pipeline takes references of its own and holds what convert_ and sink_ point to.
    gst_bin_add_many(GST_BIN(pipeline_.get()), source.get(), decode.get(), convert.get(), sink.get(), nullptr);
    gst_element_link(source.get(), decode.get());
    gst_element_link(convert.get(), sink.get());
    convert_ = convert.get();
    sink_ = sink.get();

    links_.pipeline = pipeline_.get();
    links_.video = convert_;
    if (sound) {
      // The sound's elements join the pipeline only when the file turns out to have sound: a
      // sink that never gets any would hold up the first picture for ever.
      Audio& audio = links_.audio;
      audio.convert = Make("audioconvert");
      audio.resample = Make("audioresample");
      audio.volume = Make("volume");
      audio.sink = *sound ? Make("autoaudiosink") : Make("fakesink");
      if (audio.convert && audio.resample && audio.volume && audio.sink) {
        if (!*sound) g_object_set(audio.sink.get(), "sync", paced ? TRUE : FALSE, nullptr);
        g_object_set(audio.volume.get(), "mute", TRUE, nullptr);
      } else {
        audio = {};
      }
    }
    g_signal_connect(decode.get(), "pad-added", G_CALLBACK(&GstVideoStream::PadAdded), &links_);
    bus_.reset(gst_element_get_bus(pipeline_.get()));
  }

  ~GstVideoStream() override {
    // Stopping the pipeline first ends its threads, so no pad-added call reaches links_ later.
    pipeline_.reset();
  }

  void Prepare() override {
    if (error_ || wanted_ != GST_STATE_NULL) return;
    Want(GST_STATE_PAUSED);
  }
  void Play() override {
    if (error_) return;
    if (ended_) {
      // Played again after its end: from the start.
      ended_ = false;
      gst_element_seek_simple(pipeline_.get(), GST_FORMAT_TIME,
                              static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_KEY_UNIT), 0);
    }
    Want(GST_STATE_PLAYING);
  }
  void Pause() override {
    if (!error_ && wanted_ != GST_STATE_NULL) Want(GST_STATE_PAUSED);
  }
  void SetLooping(bool looping) override { looping_ = looping; }
  void SetMuted(bool muted) override {
    if (links_.audio.volume && muted != muted_)
      g_object_set(links_.audio.volume.get(), "mute", muted ? TRUE : FALSE, nullptr);
    muted_ = muted;
  }

  Update Poll() override {
    Update update;
    if (error_) {
      if (!errorReported_) update.error = error_;
      errorReported_ = true;
      return update;
    }
    if (wanted_ == GST_STATE_NULL) return update;
    while (const GstPtr<GstMessage> message{gst_bus_pop(bus_.get())}) {
      switch (GST_MESSAGE_TYPE(message.get())) {
        case GST_MESSAGE_ERROR:
          error_ = MessageText(message.get());
          break;
        case GST_MESSAGE_EOS:
          if (looping_) {
            gst_element_seek_simple(pipeline_.get(), GST_FORMAT_TIME,
                                    static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_KEY_UNIT), 0);
          } else {
            ended_ = true;
          }
          ++update.endsReached;
          break;
        case GST_MESSAGE_ASYNC_DONE:
          prepared_ = true;
          if (silenceTold_ && !*silenceTold_) {
            *silenceTold_ = true;
            Log::Warning("No sound server answered; videos play without sound.");
          }
          break;
        default:
          break;
      }
      // One end a call: after a loop's seek, what the bus still holds belongs to the next pass.
      if (error_ || update.endsReached > 0) break;
    }
    if (error_) {
      gst_element_set_state(pipeline_.get(), GST_STATE_NULL);
      errorReported_ = true;
      update.error = error_;
      return update;
    }
    GstAppSink* sink = GST_APP_SINK(sink_);
    GstPtr<GstSample> newest;
    while (GstPtr<GstSample> sample{gst_app_sink_try_pull_sample(sink, 0)}) newest = std::move(sample);
    // The first picture of a prepared video: what the sink holds, as it has not played yet.
    if (!newest && prepared_ && !shownPreroll_) {
      GstSample* last = nullptr;
      g_object_get(sink_, "last-sample", &last, nullptr);
      newest.reset(last);
    }
    if (newest) {
      shownPreroll_ = true;
      update.frame = TextureFromSample(newest.get());
    }
    update.prepared = prepared_;
    return update;
  }

 private:
  struct Audio {
    GstPtr<GstElement> convert, resample, volume, sink;
  };
  struct Links {
    GstElement* pipeline = nullptr;
    GstElement* video = nullptr;
    Audio audio;  // our own references
    bool audioLinked = false;
  };

  // On a streaming thread: the first video and the first audio stream are taken, others left.
  static void PadAdded(GstElement*, GstPad* pad, gpointer data) {
    auto* links = static_cast<Links*>(data);
    GstPtr<GstCaps> caps(gst_pad_get_current_caps(pad));
    if (!caps) caps.reset(gst_pad_query_caps(pad, nullptr));
    const std::string type = gst_structure_get_name(gst_caps_get_structure(caps.get(), 0));
    GstElement* target = nullptr;
    if (type.rfind("video/", 0) == 0) {
      target = links->video;
    } else if (type.rfind("audio/", 0) == 0 && links->audio.sink && !links->audioLinked) {
      Audio& audio = links->audio;
      links->audioLinked = true;
      GstElement* convert = audio.convert.get();
      GstElement* resample = audio.resample.get();
      GstElement* volume = audio.volume.get();
      GstElement* sink = audio.sink.get();
      gst_bin_add_many(GST_BIN(links->pipeline), convert, resample, volume, sink, nullptr);
      gst_element_link_many(convert, resample, volume, sink, nullptr);
      for (GstElement* e : {sink, volume, resample, convert}) gst_element_sync_state_with_parent(e);
      target = convert;
    }
    if (!target) return;
    GstPtr<GstPad> input(gst_element_get_static_pad(target, "sink"));
    if (!gst_pad_is_linked(input.get())) gst_pad_link(pad, input.get());
  }

  void Want(GstState state) {
    wanted_ = state;
    if (gst_element_set_state(pipeline_.get(), state) == GST_STATE_CHANGE_FAILURE && !error_) {
      // The bus says why; take its message when there is one.
      error_ = PopErrorText(bus_.get()).value_or("the video could not be opened");
    }
  }

  std::shared_ptr<bool> silenceTold_;
  GstPipelinePtr pipeline_;
  GstPtr<GstBus> bus_;
  GstElement* convert_ = nullptr;
  GstElement* sink_ = nullptr;
  Links links_;
  GstState wanted_ = GST_STATE_NULL;
  std::optional<std::string> error_;
  bool errorReported_ = false;
  bool prepared_ = false;
  bool shownPreroll_ = false;
  bool looping_ = false;
  bool ended_ = false;
  bool muted_ = true;
};

}  // namespace

GstVideoService::GstVideoService() : GstVideoService(Options{}) {}
GstVideoService::GstVideoService(Options options) : options_(options) {}

bool GstVideoService::HasSoundOutput() {
  if (!soundOutput_) soundOutput_ = AutoAudioSinkOpens();
  return *soundOutput_;
}

std::unique_ptr<VideoStream> GstVideoService::Open(const std::filesystem::path& file, bool withSound) {
  if (auto started = EnsureGStreamer(); !started) return std::make_unique<GstVideoStream>(std::move(started).error());
  std::optional<bool> sound;
  if (withSound) sound = options_.paced && HasSoundOutput();
  const bool silenced = withSound && options_.paced && !*sound;
  return std::make_unique<GstVideoStream>(file, options_.paced, sound, silenced ? silenceTold_ : nullptr);
}

}  // namespace Pelmora::Platform::Desktop
