/*
 * Drives one decoder stream from the engine's before-frame event: Play and Prepare open the stream
 * on first use, and Pull then sends it the current settings and collects what it has. Failures are
 * only stored where they happen; TellError reports the first of them once, from Pull, so
 * subscribers hear of it at the start of a frame.
 */
#include "platform/services/VideoPlayer.h"

#include "platform/core/Log.h"
#include "platform/scene/Engine.h"
#include "platform/services/Video.h"

namespace Pelmora::Platform {

VideoPlayer::VideoPlayer() = default;

VideoPlayer::VideoPlayer(const VideoPlayer& other)
    : Component(other),
      url(other.url),
      isLooping(other.isLooping),
      playOnAwake(other.playOnAwake),
      audioOutput(other.audioOutput) {}

VideoPlayer::~VideoPlayer() = default;

void VideoPlayer::OnCreate() {
  beforeFrame_ = GetEngine().OnBeforeFrame.Subscribe([this] { Pull(); });
  if (playOnAwake) Play();
}

void VideoPlayer::OnDestroy() {
  beforeFrame_.Disconnect();
  stream_.reset();
}

bool VideoPlayer::Open() {
  if (stream_) return true;
  // A stored failure is final: error_ is not cleared, so no later call tries the file again.
  if (error_ || !HasEngine()) return false;
  auto& video = GetEngine().GetServices().video;
  if (!video) {
    error_ = "No video service.";
    return false;
  }
  stream_ = video->Open(url, static_cast<bool>(audioOutput));
  if (!stream_) {
    error_ = "The video service could not open " + url.string() + ".";
    return false;
  }
  stream_->SetLooping(isLooping);
  return true;
}

void VideoPlayer::Prepare() {
  if (Open()) stream_->Prepare();
}

void VideoPlayer::Play() {
  if (!Open()) return;
  stream_->SetLooping(isLooping);
  stream_->Play();
  playing_ = true;
}

void VideoPlayer::Pause() {
  if (stream_) stream_->Pause();
  playing_ = false;
}

void VideoPlayer::Pull() {
  if (!stream_) return TellError();
  const AudioSource* audio = audioOutput.get();
  stream_->SetMuted(!audio || audio->mute || !audio->IsPlaying() || !audio->IsActiveAndEnabled());
  stream_->SetLooping(isLooping);
  VideoStream::Update update = stream_->Poll();
  if (update.prepared) prepared_ = true;
  // The first picture's texture becomes the lasting one. Later pictures only swap their pixels
  // into it, so holders of the pointer keep seeing the current picture and can tell by the
  // version.
  if (update.frame && !texture_) {
    texture_ = std::move(update.frame);
  } else if (update.frame) {
    texture_->width = update.frame->width;
    texture_->height = update.frame->height;
    texture_->rgba.swap(update.frame->rgba);
    ++texture_->version;
  }
  if (update.error && !error_) {
    error_ = update.error;
    playing_ = false;
  }
  if (update.endsReached > 0 && !isLooping) playing_ = false;
  // A subscriber may destroy this player; the raiser outlives it.
  const auto raise = OnEndReached.Raiser();
  for (int i = 0; i < update.endsReached; ++i) raise();
  // Once an end was raised this object may be gone, so its members are left alone and an error
  // waits for the next frame's Pull.
  if (update.endsReached == 0) TellError();
}

void VideoPlayer::TellError() {
  if (!error_ || errorTold_) return;
  errorTold_ = true;
  // A video that does not play holds nothing up: whoever shows it goes on without it.
  Log::Warning("The video cannot be played: " + *error_);
  // A subscriber may destroy the player and error_ with it, so the event gets a copy.
  const std::string why = *error_;
  OnError.Raise(why);
}

}  // namespace Pelmora::Platform
