// Makes the splash video: three of the demo shop's artworks fading into one another on a
// light wall, with a soft two-note chime, as Ogg (Theora pictures, Vorbis sound), small enough
// to ship and decoded by GStreamer's base plugins alone.
//
//   make-splash-video [OUT]     (default: assets/splash.ogv)
//
// It reads the bundled demo art, so running it again gives the same video.

#include <gst/app/gstappsrc.h>
#include <gst/gst.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <numbers>
#include <string>
#include <vector>

#include "platform/desktop/gstreamer/Gstreamer.h"
#include "platform/desktop/image/TextureDecoder.h"

namespace {

using Pelmora::Platform::Texture;
using Pelmora::Platform::Desktop::GstPipelinePtr;
using Pelmora::Platform::Desktop::GstPtr;
using Pelmora::Platform::Desktop::MessageText;

constexpr int kWidth = 270;
constexpr int kHeight = 480;
constexpr int kFps = 20;
// Divided by kFps this sets the length of pictures and sound alike, as Chime derives its sample
// count from both.
constexpr int kFrames = 40;  // two seconds
constexpr int kRate = 22050;
constexpr const char* kArt[] = {"zomer-aan-de-dijk.jpg", "noorderzon.jpg", "polderlicht.jpg"};

bool ReadArt(const std::string& path, Texture& out) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened just yields no bytes, so the decoder's answer decides whether
  // reading worked.
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto decoded = Pelmora::Platform::Desktop::DecodeTexture(bytes, {.maxSide = 400});
  if (!decoded) {
    std::fprintf(stderr, "make-splash-video: %s: %s\n", path.c_str(), decoded.error().c_str());
    return false;
  }
  out = **decoded;
  return true;
}

float Smooth(float x) {
  x = std::clamp(x, 0.0f, 1.0f);
  return x * x * (3 - 2 * x);
}

// The artwork fitted into the middle of the frame, slowly growing, with a soft shadow.
void DrawArt(std::vector<std::uint8_t>& frame, const Texture& art, float opacity, float grow) {
  // The tighter of the two limits wins, which keeps the proportions: art of 400 x 300 gets
  // min(194.4 / 400, 264 / 300) = 0.486. Growing adds up to 6% more.
  const float scale = std::min(kWidth * 0.72f / art.width, kHeight * 0.55f / art.height) * (1 + 0.06f * grow);
  const float w = art.width * scale, h = art.height * scale;
  const float left = (kWidth - w) / 2, top = (kHeight - h) / 2 - 10;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      std::uint8_t* p = &frame[(static_cast<std::size_t>(y) * kWidth + x) * 4];
      // Takes the pixel's centre as a fraction of the artwork; outside 0 to 1 the pixel belongs to
      // the wall and may lie in shadow.
      const float u = (x + 0.5f - left) / w, v = (y + 0.5f - top) / h;
      float rgb[3] = {p[0] * 1.0f, p[1] * 1.0f, p[2] * 1.0f};
      if (u >= 0 && u < 1 && v >= 0 && v < 1) {
        const int sx = std::min(art.width - 1, static_cast<int>(u * art.width));
        const int sy = std::min(art.height - 1, static_cast<int>(v * art.height));
        const std::uint8_t* s = &art.rgba[(static_cast<std::size_t>(sy) * art.width + sx) * 4];
        for (int c = 0; c < 3; ++c) rgb[c] += (s[c] - rgb[c]) * opacity;
      } else {
        // The shadow: darker near the picture's lower right edge.
        const float dx = std::max({left + 6 - x, 0.0f, x - (left + w + 6)});
        const float dy = std::max({top + 8 - y, 0.0f, y - (top + h + 8)});
        const float shade = 0.18f * opacity * (1 - Smooth(std::sqrt(dx * dx + dy * dy) / 10));
        for (float& c : rgb) c *= 1 - shade;
      }
      for (int c = 0; c < 3; ++c) p[c] = static_cast<std::uint8_t>(std::clamp(rgb[c], 0.0f, 255.0f));
    }
}

std::vector<std::uint8_t> Frame(const std::vector<Texture>& art, int index) {
  std::vector<std::uint8_t> frame(static_cast<std::size_t>(kWidth) * kHeight * 4);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      std::uint8_t* p = &frame[(static_cast<std::size_t>(y) * kWidth + x) * 4];
      const float light = 1 - 0.06f * static_cast<float>(y) / kHeight;
      p[0] = static_cast<std::uint8_t>(244 * light);
      p[1] = static_cast<std::uint8_t>(239 * light);
      p[2] = static_cast<std::uint8_t>(230 * light);
      p[3] = 255;
    }
  // Shares the frames evenly among the artworks: frame 20 of 40 with three gives t = 1.5, so
  // artwork 1, halfway through its turn.
  const float t = static_cast<float>(index) / kFrames * art.size();  // which artwork, and how far
  const int current = std::min(static_cast<int>(t), static_cast<int>(art.size()) - 1);
  const float within = t - current;
  DrawArt(frame, art[current], index == 0 ? 1.0f : Smooth(within * 4), within);
  // Drawn second, so the next artwork and its shadow lie over the current one; the last artwork
  // has none to follow it.
  if (current + 1 < static_cast<int>(art.size()) && within > 0.8f)
    DrawArt(frame, art[current + 1], Smooth((within - 0.8f) * 5), 0);
  return frame;
}

std::vector<std::int16_t> Chime() {
  // 22050 * 40 / 20 = 44100 samples, as long as the pictures; multiplying first avoids losing a
  // remainder.
  std::vector<std::int16_t> samples(static_cast<std::size_t>(kRate) * kFrames / kFps);
  const double notes[] = {659.25, 987.77};  // E5, then B5
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    double value = 0;
    for (int n = 0; n < 2; ++n) {
      const double start = n * 0.35;
      if (t < start) continue;
      // Counted from the note's own start, so its sine begins at 0 and the second note enters
      // without a click.
      const double age = t - start;
      // Each note peaks at 0.25 at most, so the two together stay within 0.5 and the clamp below
      // never has to cut.
      value += 0.25 * std::exp(-age * 3.0) * std::sin(2 * std::numbers::pi * notes[n] * age);
    }
    samples[i] = static_cast<std::int16_t>(std::clamp(value, -1.0, 1.0) * 32767);
  }
  return samples;
}

GstBuffer* Wrap(const void* data, std::size_t size, GstClockTime pts, GstClockTime duration) {
  // Copies the data, so callers may let their vector go right after the push.
  GstBuffer* buffer = gst_buffer_new_memdup(data, size);
  GST_BUFFER_PTS(buffer) = pts;
  GST_BUFFER_DURATION(buffer) = duration;
  return buffer;
}

}  // namespace

int main(int argc, char** argv) {
  gst_init(nullptr, nullptr);
  const std::string assets = PELMORA_ASSET_DIR;
  const std::string out = argc > 1 ? argv[1] : assets + "/splash.ogv";
  std::vector<Texture> art(std::size(kArt));
  for (std::size_t i = 0; i < art.size(); ++i)
    if (!ReadArt(assets + "/demo-shop/images/" + kArt[i], art[i])) return 1;

  // Two branches, pictures and sound, meet in the element named mux. The names video, audio and
  // out are looked up below, and format=time matches the timestamps Wrap puts on the buffers.
  const std::string description =
      "appsrc name=video format=time caps=video/x-raw,format=RGBA,width=" + std::to_string(kWidth) +
      ",height=" + std::to_string(kHeight) + ",framerate=" + std::to_string(kFps) +
      "/1 ! videoconvert ! theoraenc quality=24 keyframe-force=20 ! oggmux name=mux ! filesink name=out "
      "appsrc name=audio format=time caps=audio/x-raw,format=S16LE,layout=interleaved,channels=1,rate=" +
      std::to_string(kRate) + " ! audioconvert ! vorbisenc quality=0.0 ! mux.";
  GError* error = nullptr;
  const GstPipelinePtr pipeline(gst_parse_launch(description.c_str(), &error));
  const GstPtr<GError> failure(error);
  if (!pipeline) {
    std::fprintf(stderr, "make-splash-video: %s\n", failure ? failure->message : "no pipeline");
    return 1;
  }
  const GstPtr<GstElement> sink(gst_bin_get_by_name(GST_BIN(pipeline.get()), "out"));
  // Set as a property, so that spaces or quotes in the path are not parsed as pipeline syntax, and
  // before the pipeline starts, as the sink opens the file then.
  g_object_set(sink.get(), "location", out.c_str(), nullptr);
  const GstPtr<GstElement> video(gst_bin_get_by_name(GST_BIN(pipeline.get()), "video"));
  const GstPtr<GstElement> audio(gst_bin_get_by_name(GST_BIN(pipeline.get()), "audio"));
  gst_element_set_state(pipeline.get(), GST_STATE_PLAYING);

  const GstClockTime frameTime = GST_SECOND / kFps;
  for (int i = 0; i < kFrames; ++i) {
    const auto frame = Frame(art, i);
    // The source takes over the buffer, so nothing is released here. Frame i starts at i * 50 ms,
    // the last one at 1.95 s.
    gst_app_src_push_buffer(GST_APP_SRC(video.get()), Wrap(frame.data(), frame.size(), i * frameTime, frameTime));
  }
  // Both sources must be ended, or the muxer would go on waiting for the open one and the wait
  // below would not return.
  gst_app_src_end_of_stream(GST_APP_SRC(video.get()));
  const auto chime = Chime();
  gst_app_src_push_buffer(GST_APP_SRC(audio.get()), Wrap(chime.data(), chime.size() * sizeof(std::int16_t), 0,
                                                         GST_SECOND * chime.size() / kRate));
  gst_app_src_end_of_stream(GST_APP_SRC(audio.get()));

  const GstPtr<GstBus> bus(gst_element_get_bus(pipeline.get()));
  // Waits without limit until the file is finished or an element fails; leaving earlier would cut
  // the file short.
  const GstPtr<GstMessage> message(gst_bus_timed_pop_filtered(
      bus.get(), GST_CLOCK_TIME_NONE, static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR)));
  if (GST_MESSAGE_TYPE(message.get()) == GST_MESSAGE_ERROR) {
    std::fprintf(stderr, "make-splash-video: %s\n", MessageText(message.get()).c_str());
    return 1;
  }
  std::printf("%s\n", out.c_str());
  return 0;
}
