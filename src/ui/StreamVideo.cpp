/*
 * Starts a video and its separate sound together, after giving the player a moment to get ready.
 */
#include "ui/StreamVideo.h"

namespace Pelmora {

Platform::Task<> StreamVideo::PlayVideo() {
  if (Platform::VideoPlayer* player = videoPlayer.get()) player->Prepare();
  if (Platform::VideoPlayer* player = videoPlayer.get(); player && !player->IsPrepared())
    co_await Platform::WaitSeconds{1};
  // Read again after the wait, because the player may have gone while the task was suspended.
  Platform::VideoPlayer* player = videoPlayer.get();
  if (Platform::RawImage* image = rawImage.get()) image->texture = player ? player->OutputTexture() : nullptr;
  if (player) player->Play();
  if (Platform::AudioSource* audio = audioSource.get()) audio->Play();
}

}  // namespace Pelmora
