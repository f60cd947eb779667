/*
 * Shows the device camera's picture as a background, or a message when there is none. OnStart
 * picks a camera, starts it and hands its texture to the image; OnFrame then keeps shape,
 * mirroring and rotation in step with what the camera reports. Enabling and disabling the
 * component starts and stops the same camera.
 */
#include "ui/DeviceCam.h"

#include "messages/Dict.h"
#include "platform/core/Log.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Object.h"
#include "platform/services/Cameras.h"
#include "platform/services/Screen.h"

namespace Pelmora {

// Asks for a picture the size of the screen, or 0 by 0 when there is no screen service.
std::unique_ptr<Platform::CameraTexture> DeviceCam::MakeTexture(const Platform::CameraDevice& device) {
  const Platform::Screen* screen = GetEngine().GetServices().screen.get();
  const int width = screen ? screen->Width() : 0;
  const int height = screen ? screen->Height() : 0;
  return std::make_unique<Platform::CameraTexture>(GetEngine(), device.name, width, height);
}

void DeviceCam::OnStart() {
  const auto& cameras = GetEngine().GetServices().cameras;
  const std::vector<Platform::CameraDevice> devices =
      cameras ? cameras->Devices() : std::vector<Platform::CameraDevice>{};
  if (devices.empty()) {
    Platform::Log::Info("No camera detected!");
    camAvailable_ = false;
    SayNoPicture(Dict::Message::NO_CAMERA);
    return;
  }
  // The last camera that does not face the user wins; those replaced are never started.
  for (const auto& device : devices)
    if (!device.isFrontFacing) backCam_ = MakeTexture(device);
  if (!backCam_) {
    Platform::Log::Warning("Could not find back-facing camera, using first available.");
    backCam_ = MakeTexture(devices.front());
  }
  Platform::Log::Info("Starting the camera picture: " + backCam_->DeviceName());
  backCam_->Play();
  if (Platform::RawImage* image = background.get()) image->texture = backCam_->GetTexture();
  camAvailable_ = true;
}

// Activates the object even if it holds no text component to carry the message.
void DeviceCam::SayNoPicture(const std::string& message) {
  Platform::Object* shown = noCamera.get();
  if (!shown) return;
  if (auto* text = shown->GetComponentInChildren<Platform::Text>()) text->text = Dict::GetHumanReadable(message);
  shown->SetActive(true);
}

void DeviceCam::OnFrame() {
  // The flag is set only after backCam_ has been made, so the code below may use the camera
  // without a null test.
  if (!camAvailable_) return;
  // failureTold_ makes this happen once, not on every frame after the failure.
  if (backCam_->Failed() && !failureTold_) {
    failureTold_ = true;
    SayNoPicture(Dict::Message::CAMERA_FAILED);
  }
  // Before the first picture there is no size to take a ratio of.
  if (Platform::AspectRatioFitter* fitter = fit.get(); fitter && backCam_->Height() > 0)
    fitter->aspectRatio = static_cast<float>(backCam_->Width()) / static_cast<float>(backCam_->Height());
  if (Platform::RawImage* image = background.get()) {
    Platform::Object& rect = image->GetObject();
    rect.localScale = backCam_->VideoVerticallyMirrored() ? Platform::Vector3{1, -1, 1} : Platform::Vector3{1, 1, 1};
    // The picture is turned against the reported angle: 90 gives a rotation of -90 about z.
    rect.localRotation = Platform::Quaternion::Euler(0, 0, static_cast<float>(-backCam_->VideoRotationAngle()));
  }
}

void DeviceCam::OnEnable() {
  // There is no camera to play until OnStart has chosen one, hence the test.
  if (backCam_) backCam_->Play();
}

void DeviceCam::OnDisable() {
  if (backCam_) backCam_->Stop();
}

}  // namespace Pelmora
