#include "app/VideoController.h"

#include "platform/scene/Object.h"

namespace Pelmora {

void VideoController::OnStart() {
  videoPlayer = GetObject().GetComponent<Platform::VideoPlayer>();
  if (Platform::VideoPlayer* player = videoPlayer.get())
    endReached_ = player->OnEndReached.Subscribe([this] { onFinishedPlaying.Invoke(); });
}

}  // namespace Pelmora
