#include "platform/desktop/gstreamer/GstCamera.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <utility>

#include "platform/core/Log.h"
#include "platform/desktop/gstreamer/Gstreamer.h"
#include "platform/desktop/image/DecodeSteps.h"
#include "platform/desktop/image/TextureDecoder.h"

namespace Pelmora::Platform::Desktop {

namespace {

// Long enough for a large video's first frame on a loaded machine.
constexpr std::chrono::seconds kFileSilence{10};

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

// A picture file through the texture decoder, under the pixel limit of every picture the app
// decodes and reduced to its largest texture, as downloads are: GStreamer's decoders would
// hold the whole picture at full size, several times over. None when the file is no picture
// (or cannot be read), for GStreamer to take and to report on.
std::optional<Result<CameraFrame>> ReadPicture(const std::string& path, PixelFormat format) {
  std::ifstream in(path, std::ios::binary);
  std::array<std::uint8_t, 8> head{};
  if (!in.read(reinterpret_cast<char*>(head.data()), head.size()) || !IsPicture(head)) return std::nullopt;
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  if (error) return std::nullopt;
  std::vector<std::uint8_t> bytes(size);
  if (!in.seekg(0) || !in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(size))) return std::nullopt;
  auto texture = DecodeTexture(bytes);
  if (!texture) return Result<CameraFrame>(Unexpected(std::move(texture).error()));
  CameraFrame frame{(*texture)->width, (*texture)->height, PixelFormat::Rgba, (*texture)->rgba};
  return format == PixelFormat::Grey ? ToGrey(frame) : std::move(frame);
}

}  // namespace

struct GstCamera::Pipeline {
  GstPipelinePtr pipeline;
  GstPtr<GstElement> sink;
  // Set on the streaming thread when the stream's size was refused, read on the main thread.
  std::mutex mutex;
  std::optional<std::string> refused;
  std::uint64_t maxSourcePixels = 0;
};

namespace {

// The stream's size is known from its caps before any frame is made: one over the pixel limit
// fails the negotiation there, so no decoder allocates a frame of that size.
GstPadProbeReturn RefuseHugeFrames(GstPad*, GstPadProbeInfo* info, gpointer data) {
  GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
  if (GST_EVENT_TYPE(event) != GST_EVENT_CAPS) return GST_PAD_PROBE_OK;
  GstCaps* caps = nullptr;
  gst_event_parse_caps(event, &caps);
  const GstStructure* structure = caps ? gst_caps_get_structure(caps, 0) : nullptr;
  int width = 0, height = 0;
  if (!structure || !gst_structure_get_int(structure, "width", &width) ||
      !gst_structure_get_int(structure, "height", &height))
    return GST_PAD_PROBE_OK;
  auto* pipeline = static_cast<GstCamera::Pipeline*>(data);
  const TextureDecodeOptions limit{0, pipeline->maxSourcePixels};
  auto fits = CheckPixelCount("video", static_cast<std::uint64_t>(std::max(width, 0)),
                              static_cast<std::uint64_t>(std::max(height, 0)), limit);
  if (fits) return GST_PAD_PROBE_OK;
  {
    std::lock_guard lock(pipeline->mutex);
    pipeline->refused = fits.error();
  }
  GST_PAD_PROBE_INFO_FLOW_RETURN(info) = GST_FLOW_NOT_NEGOTIATED;
  return GST_PAD_PROBE_HANDLED;
}

}  // namespace

GstCamera::GstCamera(CameraOptions options) : options_(std::move(options)) {}

GstCamera::~GstCamera() { Close(); }

void GstCamera::Start() {
  Close();
  fileIndex_ = 0;
  frames_ = 0;
  error_.clear();
  skipped_.clear();
  if (const auto started = EnsureGStreamer(); !started) return Fail(started.error());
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
  if (!device)
    if (auto picture = ReadPicture(options_.files[fileIndex_], options_.format)) {
      if (!*picture) {
        Fail(options_.files[fileIndex_] + ": " + picture->error());
        return false;
      }
      picture_ = std::move(**picture);
      showsPicture_ = true;
      return true;
    }
  fileOpened_ = std::chrono::steady_clock::now();
  framesBeforeFile_ = frames_;
  const bool live = device || options_.realTime;
  // Names are set as properties, not written into the description, so no quoting is needed.
  std::string description = device ? "v4l2src name=source ! videoconvert name=convert"
                                   : "filesrc name=source ! decodebin ! videoconvert name=convert";
  description += std::string(" ! video/x-raw,format=") + CapsFormat(options_.format) +
                 " ! appsink name=sink max-buffers=1 emit-signals=false" + (live ? " drop=true" : " drop=false") +
                 (options_.realTime && !device ? " sync=true" : " sync=false");
  GError* error = nullptr;
  GstPipelinePtr pipeline(gst_parse_launch(description.c_str(), &error));
  if (const GstPtr<GError> failure{error}) {
    Fail(std::string("Cannot build the camera pipeline: ") + failure->message);
    return false;
  }
  const GstPtr<GstElement> source(gst_bin_get_by_name(GST_BIN(pipeline.get()), "source"));
  if (device)
    g_object_set(source.get(), "device", options_.device->c_str(), nullptr);
  else
    g_object_set(source.get(), "location", options_.files[fileIndex_].c_str(), nullptr);
  GstPtr<GstElement> sink(gst_bin_get_by_name(GST_BIN(pipeline.get()), "sink"));
  pipeline_ = std::make_unique<Pipeline>();
  pipeline_->pipeline = std::move(pipeline);
  pipeline_->sink = std::move(sink);
  pipeline_->maxSourcePixels = options_.maxSourcePixels;
  const GstPtr<GstElement> convert(gst_bin_get_by_name(GST_BIN(pipeline_->pipeline.get()), "convert"));
  const GstPtr<GstPad> in(gst_element_get_static_pad(convert.get(), "sink"));
  gst_pad_add_probe(in.get(), GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, RefuseHugeFrames, pipeline_.get(), nullptr);
  if (gst_element_set_state(pipeline_->pipeline.get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
    if (ReadErrors()) return state_ == CameraState::Running && pipeline_ != nullptr;
    if (!device) return SkipFile("it cannot be played.");
    Fail("The camera does not start: " + *options_.device);
    return false;
  }
  return true;
}

void GstCamera::Close() {
  pipeline_.reset();
  picture_.reset();
  showsPicture_ = false;
}

void GstCamera::Fail(std::string error) {
  Close();
  error_ = std::move(error);
  state_ = CameraState::Failed;
  Log::Error("Camera: " + error_);
}

bool GstCamera::ReadErrors() {
  if (!pipeline_) return false;
  const GstPtr<GstBus> bus(gst_element_get_bus(pipeline_->pipeline.get()));
  auto text = PopErrorText(bus.get());
  if (!text) return false;
  {
    // The negotiation failed for the size refused: that is what the visitor is told.
    std::lock_guard lock(pipeline_->mutex);
    if (pipeline_->refused) text = *pipeline_->refused;
  }
  if (options_.device) {
    Fail(*options_.device + ": " + *text);
  } else {
    SkipFile(*text);
  }
  return true;
}

bool GstCamera::SkipFile(const std::string& why) {
  const std::string& file = options_.files[fileIndex_];
  skipped_.push_back(file + ": " + why);
  // Only a camera that never gave a picture has failed; otherwise the files after it are read.
  if (frames_ == 0 && fileIndex_ + 1 >= options_.files.size()) {
    Fail(file + ": " + why);
    return false;
  }
  Log::Warning("Camera: passed over " + skipped_.back());
  return NextFile();
}

bool GstCamera::NextFile() {
  Close();
  if (++fileIndex_ >= options_.files.size()) {
    state_ = CameraState::Ended;
    return false;
  }
  return Open();
}

std::optional<CameraFrame> GstCamera::TakeFrame() {
  while (state_ == CameraState::Running && (showsPicture_ || (pipeline_ && pipeline_->sink))) {
    if (showsPicture_) {
      if (auto frame = std::exchange(picture_, std::nullopt)) {
        frame->number = ++frames_;
        return frame;
      }
    } else {
      if (ReadErrors()) return std::nullopt;
      GstAppSink* sink = GST_APP_SINK(pipeline_->sink.get());
      if (const GstPtr<GstSample> sample{gst_app_sink_try_pull_sample(sink, 0)}) {
        auto frame = CopyFrame(sample.get(), options_.format);
        if (frame) frame->number = ++frames_;
        return frame;
      }
      if (options_.device) return std::nullopt;
      if (!gst_app_sink_is_eos(sink)) {
        if (frames_ != framesBeforeFile_ || std::chrono::steady_clock::now() - fileOpened_ < kFileSilence)
          return std::nullopt;
        SkipFile("it gave no picture in " + std::to_string(kFileSilence.count()) + " s.");
        continue;
      }
    }
    // This file has ended: on to the next, within the same call, so no frame is lost waiting.
    if (!NextFile()) return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace Pelmora::Platform::Desktop
