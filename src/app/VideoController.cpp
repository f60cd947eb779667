/*
 * Leads on from a video through GoOn, which the end of the video, an error or the start timeout
 * can reach. goneOn_ keeps an error or the timeout from running the actions after they have
 * already run, while the end event skips that check so that each loop counts.
 */
#include "app/VideoController.h"

#include "platform/core/Log.h"
#include "platform/scene/Object.h"
#include "platform/text/TextFormat.h"

namespace Pelmora {

void VideoController::OnStart() {
  videoPlayer = GetObject().GetComponent<Platform::VideoPlayer>();
  Platform::VideoPlayer* player = videoPlayer.get();
  if (!player) return;
  endReached_ = player->OnEndReached.Subscribe([this] { GoOn(); });
  // The player has logged why.
  failed_ = player->OnError.Subscribe([this](const std::string&) {
    if (!goneOn_) GoOn();
  });
  // It may have failed before this first frame, while nobody listened.
  if (player->Error()) return GoOn();
  if (startTimeout > 0) StartTask(WatchStartTask());
}

Platform::Task<> VideoController::WatchStartTask() {
  co_await Platform::WaitSeconds{startTimeout};
  // Fetched anew after the wait; an output texture means that a picture has arrived.
  const Platform::VideoPlayer* player = videoPlayer.get();
  if (goneOn_ || !player || player->OutputTexture()) co_return;
  Platform::Log::Warning("The video " + player->url.string() + " showed no picture within " +
                         Platform::FormatFloat(static_cast<float>(startTimeout)) + " s; going on without it.");
  GoOn();
}

void VideoController::GoOn() {
  goneOn_ = true;
  onFinishedPlaying.Invoke();
}

}  // namespace Pelmora
