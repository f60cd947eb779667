#pragma once

#include <memory>

#include "platform/core/Weak.h"
#include "platform/scene/Component.h"
#include "platform/services/CameraTexture.h"
#include "platform/ui/Widgets.h"

namespace Pelmora {

// Shows the live camera picture in a raw image, turned and flipped back as the camera reports
// its picture, at the picture's aspect ratio. It prefers a camera that does not face the user.
class DeviceCam : public Platform::Component {
 public:
  PELMORA_CLONEABLE(DeviceCam)
  DeviceCam() = default;
  // A copy takes the settings, not the camera.
  DeviceCam(const DeviceCam& other)
      : Component(other), background(other.background), fit(other.fit), noCamera(other.noCamera) {}

  // Settings.
  Platform::Handle<Platform::RawImage> background;
  Platform::Handle<Platform::AspectRatioFitter> fit;
  // Shown when no picture can show, its first text saying why in the app's language: there is
  // no camera, or the one chosen does not start.
  Platform::Handle<Platform::Object> noCamera;

  const Platform::CameraTexture* CameraTexture() const { return backCam_.get(); }
  bool CamAvailable() const { return camAvailable_; }

  void Remap(const Platform::RemapTable& table) override {
    background.Remap(table);
    fit.Remap(table);
    noCamera.Remap(table);
  }

 protected:
  void OnStart() override;
  void OnFrame() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  std::unique_ptr<Platform::CameraTexture> MakeTexture(const Platform::CameraDevice& device);
  void SayNoPicture(const std::string& message);

  std::unique_ptr<Platform::CameraTexture> backCam_;
  bool camAvailable_ = false;
  bool failureTold_ = false;
};

}  // namespace Pelmora
