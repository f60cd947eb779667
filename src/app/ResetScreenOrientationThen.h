#pragma once

#include "app/ScreenController.h"
#include "platform/core/Task.h"
#include "platform/core/Weak.h"
#include "platform/scene/ActionList.h"
#include "platform/scene/Component.h"

namespace Pelmora::Platform {
class Object;
}

namespace Pelmora {

// Gives the orientation back early, covers the screen while the device turns, then runs the
// scene's actions.
class ResetScreenOrientationThen : public Platform::Component {
 public:
  PELMORA_CLONEABLE(ResetScreenOrientationThen)

  // Settings.
  Platform::ActionList OnDone;
  Platform::Handle<ScreenController> screenController;
  float delay = 0.001f;  // seconds; the default lets at least one frame pass
  Platform::Handle<Platform::Object> showDuringTransition;

  void ResetThenDoIt();

  void Remap(const Platform::RemapTable& table) override {
    OnDone.Remap(table);
    screenController.Remap(table);
    showDuringTransition.Remap(table);
  }

 protected:
  void OnStart() override;

 private:
  Platform::Task<> ResetThenDoItTask();
};

}  // namespace Pelmora
