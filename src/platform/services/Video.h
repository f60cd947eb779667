#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/services/Texture.h"

namespace Pelmora::Platform {

// One video file being decoded by the host. Called on the main thread only; nothing waits.
class VideoStream {
 public:
  virtual ~VideoStream() = default;

  // Starts opening the file and decoding its first picture.
  virtual void Prepare() = 0;
  virtual void Play() = 0;
  virtual void Pause() = 0;
  // A looping video starts again from its beginning each time it reaches its end.
  virtual void SetLooping(bool looping) = 0;
  // The sound, when the video has any and was opened with it.
  virtual void SetMuted(bool muted) = 0;

  // What happened since the last call.
  struct Update {
    bool prepared = false;             // the first picture is ready (stays so once it was)
    std::shared_ptr<Texture> frame;    // the newest picture, when a new one came
    int endsReached = 0;               // times the end was reached, at most once a call
    std::optional<std::string> error;  // why the video cannot play; it stops then
  };
  virtual Update Poll() = 0;
};

// The host's video decoding.
class VideoService {
 public:
  virtual ~VideoService() = default;
  // `withSound`: the file's sound goes to the device's speakers too.
  virtual std::unique_ptr<VideoStream> Open(const std::filesystem::path& file, bool withSound) = 0;
};

}  // namespace Pelmora::Platform
