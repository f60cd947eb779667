/*
 * Feeds one camera's pictures into a single lasting texture. Play opens the source on first use
 * and hooks Pull to the engine's before-frame event, Pull moves the newest picture in, and Stop
 * unhooks it but keeps the source for the next Play.
 */
#include "platform/services/CameraTexture.h"

#include <utility>

#include "platform/core/Log.h"
#include "platform/scene/Engine.h"

namespace Pelmora::Platform {

CameraTexture::CameraTexture(Engine& engine, std::string deviceName, int requestedWidth, int requestedHeight)
    : engine_(engine),
      name_(std::move(deviceName)),
      requestedWidth_(requestedWidth),
      requestedHeight_(requestedHeight) {
  if (auto& cameras = engine_.GetServices().cameras) mounting_ = cameras->Mounting(name_);
}

CameraTexture::~CameraTexture() = default;

void CameraTexture::Play() {
  if (playing_) return;
  if (!source_) {
    auto& cameras = engine_.GetServices().cameras;
    if (cameras) source_ = cameras->Open(name_, requestedWidth_, requestedHeight_);
    if (!source_) {
      missing_ = true;
      Log::Error("No camera named " + name_ + ".");
      return;
    }
  }
  source_->Start();
  playing_ = true;
  beforeFrame_ = engine_.OnBeforeFrame.Subscribe([this] { Pull(); });
}

void CameraTexture::Stop() {
  if (source_) source_->Stop();
  beforeFrame_.Disconnect();
  playing_ = false;
}

void CameraTexture::Pull() {
  // Drains all waiting frames and keeps the last, so a slow loop does not fall behind: with three
  // waiting, two are dropped.
  std::optional<CameraFrame> newest;
  while (auto frame = source_->TakeFrame()) newest = std::move(frame);
  // With no new frame, or a newest one in another format, the old picture and version stay.
  if (!newest || newest->format != PixelFormat::Rgba) return;
  texture_->width = newest->width;
  texture_->height = newest->height;
  texture_->rgba = std::move(newest->pixels);
  ++texture_->version;
}

}  // namespace Pelmora::Platform
