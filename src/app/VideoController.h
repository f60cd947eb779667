#pragma once

#include "platform/core/Event.h"
#include "platform/core/Weak.h"
#include "platform/scene/ActionList.h"
#include "platform/scene/Component.h"
#include "platform/services/VideoPlayer.h"

namespace Pelmora {

// Runs the scene's actions each time the video player on its object reaches the end of its
// video (for a looping video, at every loop point), so a video can lead on to what comes next.
class VideoController : public Platform::Component {
 public:
  PELMORA_CLONEABLE(VideoController)

  using FinishedPlaying = Platform::ActionList;
  FinishedPlaying onFinishedPlaying;  // setting

  void Remap(const Platform::RemapTable& table) override { onFinishedPlaying.Remap(table); }

 protected:
  void OnStart() override;

 private:
  Platform::Handle<Platform::VideoPlayer> videoPlayer;
  Platform::ScopedConnection endReached_;
};

}  // namespace Pelmora
