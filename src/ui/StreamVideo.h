#pragma once

#include "platform/core/Task.h"
#include "platform/core/Weak.h"
#include "platform/scene/Component.h"
#include "platform/services/VideoPlayer.h"
#include "platform/ui/Widgets.h"

namespace Pelmora {

// Prepares a video player, shows its output in a raw image and starts the video with its sound.
class StreamVideo : public Platform::Component {
 public:
  PELMORA_CLONEABLE(StreamVideo)

  // Settings.
  Platform::Handle<Platform::RawImage> rawImage;
  Platform::Handle<Platform::VideoPlayer> videoPlayer;
  Platform::Handle<Platform::AudioSource> audioSource;

  // Waits one second, once, for a player that is not prepared at once, and goes on prepared or not.
  Platform::Task<> PlayVideo();

  void Remap(const Platform::RemapTable& table) override {
    rawImage.Remap(table);
    videoPlayer.Remap(table);
    audioSource.Remap(table);
  }

 protected:
  void OnStart() override { StartTask(PlayVideo()); }
};

}  // namespace Pelmora
