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
  DeviceCam(const DeviceCam& other) : Component(other), background(other.background), fit(other.fit) {}

  // Settings.
  Platform::Handle<Platform::RawImage> background;
  Platform::Handle<Platform::AspectRatioFitter> fit;

  const Platform::CameraTexture* CameraTexture() const { return backCam_.get(); }
  bool CamAvailable() const { return camAvailable_; }

  void Remap(const Platform::RemapTable& table) override {
    background.Remap(table);
    fit.Remap(table);
  }

 protected:
  void OnStart() override;
  void OnFrame() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  std::unique_ptr<Platform::CameraTexture> MakeTexture(const Platform::CameraDevice& device);

  std::unique_ptr<Platform::CameraTexture> backCam_;
  bool camAvailable_ = false;
};

}  // namespace Pelmora
