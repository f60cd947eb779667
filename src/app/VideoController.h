#pragma once

#include "platform/core/Event.h"
#include "platform/core/Task.h"
#include "platform/core/Weak.h"
#include "platform/scene/ActionList.h"
#include "platform/scene/Component.h"
#include "platform/services/VideoPlayer.h"

namespace Pelmora {

// Runs the scene's actions each time the video player on its object reaches the end of its
// video (for a looping video, at every loop point), so a video can lead on to what comes next.
// A video that cannot play counts as ended at once, and with `startTimeout` set, one that shows
// no picture by then counts as ended too, so a broken video never holds the app up.
class VideoController : public Platform::Component {
 public:
  PELMORA_CLONEABLE(VideoController)

  using FinishedPlaying = Platform::ActionList;
  FinishedPlaying onFinishedPlaying;  // setting
  double startTimeout = 0;            // setting: seconds from the first frame; 0 waits for ever

  void Remap(const Platform::RemapTable& table) override { onFinishedPlaying.Remap(table); }

 protected:
  void OnStart() override;

 private:
  Platform::Task<> WatchStartTask();
  void GoOn();

  Platform::Handle<Platform::VideoPlayer> videoPlayer;
  Platform::ScopedConnection endReached_;
  Platform::ScopedConnection failed_;
  bool goneOn_ = false;
};

}  // namespace Pelmora
