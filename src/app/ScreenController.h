#pragma once

#include "platform/scene/Component.h"
#include "platform/services/Screen.h"

namespace Pelmora {

// Forces the scene's screen orientation from its first frame and gives the one it found back
// when it is destroyed, so the next scene finds what was in force before this one.
class ScreenController : public Platform::Component {
 public:
  PELMORA_CLONEABLE(ScreenController)

  Platform::ScreenOrientation screenOrientation = Platform::ScreenOrientation::Portrait;  // setting
  Platform::ScreenOrientation originalScreenOrientation = Platform::ScreenOrientation::Portrait;

  void ResetScreenOrientation();

 protected:
  void OnStart() override;
  void OnDestroy() override;

 private:
  Platform::Screen* GetScreen() const;
  bool started_ = false;
};

}  // namespace Pelmora
