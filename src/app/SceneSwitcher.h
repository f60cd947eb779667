#pragma once

#include <optional>
#include <string>

#include "platform/scene/Component.h"
#include "platform/scene/Input.h"

namespace Pelmora {

// Moves on to a named scene when its key is released or a finger lifts anywhere on the
// screen, or when a UI event asks. It leaves the history alone, so Back in the next scene
// does not lead back through the switch.
class SceneSwitcher : public Platform::Component {
 public:
  PELMORA_CLONEABLE(SceneSwitcher)

  // Settings.
  Platform::Key keyCode = Platform::Key::Space;
  std::optional<std::string> targetScene;

  void SwitchScene();
  void Reload();
  void GoToScene(const std::optional<std::string>& scene);

 protected:
  void OnFrame() override;
};

}  // namespace Pelmora
