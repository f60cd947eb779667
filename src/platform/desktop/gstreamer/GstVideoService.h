#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "platform/services/Video.h"

namespace Pelmora::Platform::Desktop {

// Videos decoded by GStreamer: filesrc ! decodebin, the pictures through videoconvert into an
// appsink as RGBA, the sound through autoaudiosink. Pictures are pulled from the appsink
// without waiting, end of stream comes from the bus, and a loop is a flushing seek to 0.
class GstVideoService final : public VideoService {
 public:
  struct Options {
    // Paced by the pipeline's clock, as a person watches it. Unpaced, a video decodes as fast
    // as it can, which lets tests see its end without waiting for it.
    bool paced = true;
  };
  GstVideoService();
  explicit GstVideoService(Options options);

  std::unique_ptr<VideoStream> Open(const std::filesystem::path& file, bool withSound) override;

  // Whether a sound server answered; asked once, at the first video with sound. Without one,
  // the sound goes to a fakesink that keeps to the clock, so a headless run keeps its timing,
  // and one warning says so once a video plays (one that cannot play has its own warning).
  bool HasSoundOutput();

 private:
  Options options_;
  std::optional<bool> soundOutput_;
  // Shared with the streams: set once the warning about the missing sound was given.
  std::shared_ptr<bool> silenceTold_ = std::make_shared<bool>(false);
};

}  // namespace Pelmora::Platform::Desktop
