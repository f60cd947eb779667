#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/core/Event.h"
#include "platform/core/Weak.h"
#include "platform/scene/Component.h"
#include "platform/services/Texture.h"

namespace Pelmora::Platform {

class VideoStream;

// Plays the sound of the video player that names it as its output, while it is playing.
class AudioSource : public Component {
 public:
  PELMORA_CLONEABLE(AudioSource)
  AudioSource() = default;
  AudioSource(const AudioSource& other) : Component(other), mute(other.mute) {}

  bool mute = false;  // setting

  void Play() { playing_ = true; }
  void Stop() { playing_ = false; }
  bool IsPlaying() const { return playing_; }

 private:
  bool playing_ = false;
};

// The video player: decodes `url` through the host's video service and shows its pictures in
// its output texture. The decoder is asked for what it has at the start of every frame, so
// the end-reached event is raised on the main thread, ahead of the frame's other steps.
class VideoPlayer : public Component {
 public:
  PELMORA_CLONEABLE(VideoPlayer)
  VideoPlayer();
  // A copy takes the settings, not the decoder or what it showed.
  VideoPlayer(const VideoPlayer& other);
  ~VideoPlayer() override;

  // Settings.
  std::filesystem::path url;
  bool isLooping = false;
  bool playOnAwake = false;
  Handle<AudioSource> audioOutput;

  // Opens the video and decodes its first picture, without waiting.
  void Prepare();
  bool IsPrepared() const { return prepared_; }
  // The picture shown now; none until the first one is decoded. It is one texture for the
  // player's life, its pixels replaced by each new picture, so whatever shows it stays live.
  std::shared_ptr<const Texture> OutputTexture() const { return texture_; }
  // Prepares first when needed.
  void Play();
  void Pause();
  bool IsPlaying() const { return playing_; }
  // Why the video cannot play, when it cannot.
  const std::optional<std::string>& Error() const { return error_; }

  // Raised each time the video reaches its end; for a looping video, at each loop point.
  Event<> OnEndReached;
  // Raised once, at the start of a frame, when the video turns out not to play (no such file,
  // no video in it, no decoder for it), with why; the warning is logged once.
  Event<const std::string&> OnError;

  void Remap(const RemapTable& table) override { audioOutput.Remap(table); }

 protected:
  void OnCreate() override;
  void OnDestroy() override;

 private:
  bool Open();
  void Pull();
  void TellError();

  std::unique_ptr<VideoStream> stream_;
  ScopedConnection beforeFrame_;
  std::shared_ptr<Texture> texture_;
  std::optional<std::string> error_;
  bool prepared_ = false;
  bool playing_ = false;
  bool errorTold_ = false;
};

}  // namespace Pelmora::Platform
