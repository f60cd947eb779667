#pragma once

#include <utility>
#include <vector>

#include "platform/core/Weak.h"
#include "platform/scene/Component.h"
#include "platform/scene/Object.h"
#include "platform/services/ScreenshotCapturer.h"

namespace Pelmora {

// Takes a picture of the artwork on the wall: hides the overlays, has the capturer grab and
// save the camera view, then shows a notice and brings the overlays back as they were.
class Screenshotter : public Platform::Component {
 public:
  PELMORA_CLONEABLE(Screenshotter)

  std::vector<Platform::Handle<Platform::Object>> hide;
  Platform::Handle<Platform::ScreenshotCapturer> capturer;
  // Shown only while a capture runs, over the whole screen and drawing nothing: with the
  // overlays hidden, a second click on the shutter would otherwise land on the wall.
  Platform::Handle<Platform::Object> inputShield;

  // A press while the capturer is busy is ignored: recording the overlays again would find
  // them hidden and keep them hidden for good. The capturer, not this component, knows when a
  // capture ends, since only one screenshotter gets the ended callback.
  void Screenshot();
  void OnScreenshotCaptured();

  void Remap(const Platform::RemapTable& table) override;

 protected:
  void OnStart() override;

 private:
  void HideUI();
  void UnHideUI();

  // For each overlay, whether it was active just before the last capture; a later record of
  // the same object replaces an earlier one.
  std::vector<std::pair<Platform::Handle<Platform::Object>, bool>> hideStatus;
};

}  // namespace Pelmora
