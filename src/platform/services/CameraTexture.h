#pragma once

#include <memory>
#include <string>

#include "platform/core/Event.h"
#include "platform/services/Cameras.h"
#include "platform/services/Texture.h"

namespace Pelmora::Platform {

class Engine;

// The live picture of one camera as a texture: one texture for its life, its pixels replaced
// by each new picture at the start of a frame while it plays, so whatever shows it stays live.
class CameraTexture {
 public:
  CameraTexture(Engine& engine, std::string deviceName, int requestedWidth, int requestedHeight);
  ~CameraTexture();
  CameraTexture(const CameraTexture&) = delete;
  CameraTexture& operator=(const CameraTexture&) = delete;

  void Play();
  void Stop();
  bool IsPlaying() const { return playing_; }
  // Asked to play, it cannot: there is no such camera, or it failed.
  bool Failed() const { return missing_ || (source_ && source_->State() == CameraState::Failed); }

  const std::string& DeviceName() const { return name_; }
  int RequestedWidth() const { return requestedWidth_; }
  int RequestedHeight() const { return requestedHeight_; }
  // The picture's size; 0 until the first picture came.
  int Width() const { return texture_->width; }
  int Height() const { return texture_->height; }
  int VideoRotationAngle() const { return mounting_.rotation; }
  bool VideoVerticallyMirrored() const { return mounting_.verticallyMirrored; }
  std::shared_ptr<const Texture> GetTexture() const { return texture_; }

 private:
  void Pull();

  Engine& engine_;
  std::string name_;
  int requestedWidth_;
  int requestedHeight_;
  CameraMounting mounting_;
  std::unique_ptr<CameraSource> source_;
  std::shared_ptr<Texture> texture_ = std::make_shared<Texture>();
  ScopedConnection beforeFrame_;
  bool playing_ = false;
  bool missing_ = false;
};

}  // namespace Pelmora::Platform
